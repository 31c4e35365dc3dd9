// The driver loader: its default list (used only when nothing is stored), a stored list that
// leaves defaults out, and the status application's fixed id.

#include "Drivers/DrvLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/DrvMain.h"
#include "Firmware/DataBank.h"
#include "MiddleWare/Bridge.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"
#include "support/TempDir.h"

namespace {

// A bare Objeto that the registered factories build for every client type, so the loader's list
// can be checked without real applications; it clears its host in its own destructor, before
// Objeto's destructor runs.
class Stand : public Objeto {
public:
    Stand(std::uint16_t id, Router& host) : Objeto(id, &host) {}
    ~Stand() override { SetHost(nullptr); }
};

// The types a Stand factory is registered for under APP_DRV_LOADER; a listed type with no factory
// here would not be built.
const std::vector<std::uint16_t> kTypes = {300, 400, 402, 404, 405, 10112};

class DrvLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the site's store at the temporary directory, so a test reads only the Orvo.ini it
        // writes itself, or none.
        SiteGlobals::Set(3, 0, dir_.Dir());
        KernelState::SetRunning(true);
        host_.Start();
        for (std::uint16_t type : kTypes)
            LoaderFactories::Register(
                ObjectId::APP_DRV_LOADER, type,
                [](Router& r, std::uint16_t id) { return std::make_unique<Stand>(id, r); });
    }
    void TearDown() override {
        // The loader is detached from the bridge before it is destroyed, and the factories are
        // unregistered so that later tests in the process do not build Stand objects.
        if (loader_) loader_->SetHost(nullptr);
        loader_.reset();
        for (std::uint16_t type : kTypes)
            LoaderFactories::Unregister(ObjectId::APP_DRV_LOADER, type);
        KernelState::SetRunning(false);
    }
    // Builds the loader and lets it load its list from the store.
    void StartLoader() {
        loader_ = std::make_unique<DrvLoader>(&host_);
        const std::uint16_t now[] = {Apl::START_NOW};
        // The loader starts when APP_STARTUP sends it APL_START with START_NOW, as in the running
        // system; the start runs asynchronously, so IsStarted is then polled.
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, ObjectId::APP_DRV_LOADER, MSG_APLICACAO,
                        Apl::APL_START, now, 1);
        // Up to 1000 polls of 5 ms, about five seconds.
        for (int i = 0; i < 1000 && !loader_->IsStarted(); ++i)
            Task::Sleep(5);
        ASSERT_TRUE(loader_->IsStarted());
    }
    std::vector<std::string> Clients() {
        std::vector<std::string> out;
        for (const auto& c : loader_->Clients())
            out.push_back(std::to_string(c.type) + ":" + std::to_string(c.object->GetId()));
        return out;
    }

    TempDir dir_;
    MiddleWare middleware_;
    DataBank bank_;
    Bridge host_{"DrvLoader", false};
    std::unique_ptr<DrvLoader> loader_;
};

using Lines = std::vector<std::string>;

TEST_F(DrvLoaderTest, RunsItsDefaultListWhenNothingIsStored) {
    StartLoader();
    // The default list's order is kept, and each object is reachable through the client router by
    // its id.
    EXPECT_EQ(Clients(),
              (Lines{"300:10004", "405:10204", "10112:10117", "404:10202", "400:10200"}));
    for (const auto& c : loader_->Clients())
        EXPECT_EQ(loader_->ClientRouter()->Find(c.id), c.object);
    EXPECT_EQ(loader_->ClientRouter()->GetName(), "Rtr:ClientRouter");
}

TEST_F(DrvLoaderTest, StoredListIsNotMergedWithTheDefaults) {
    // No clock application: type 300 is left out. The status application keeps its id.
    std::ofstream(dir_.Dir() + "Orvo.ini") << "[Application10002]\r\n"
                                           << "Key4000=0004019527100190271E\r\n";
    StartLoader();
    EXPECT_EQ(Clients(), (Lines{"405:10204", "400:10014"}));
}

TEST_F(DrvLoaderTest, ChangedListDeletesTheSerialBridgeAndKeepsTheRest) {
    StartLoader();
    // A list is pairs of type and id, and SetMemoria takes its length in words: 4 here for two
    // clients.
    const std::vector<std::uint16_t> two = {400, 10200, 405, 10204};
    loader_->SetMemoria(ParamKey::PARAM_APP_LIST, two.data(), 4);
    Router* router = loader_->ClientRouter();
    Objeto* status = router->Find(10204);
    const std::vector<std::uint16_t> one = {405, 10204};
    // Shrinking the list to one pair removes 400:10200, while the router and the 10204 object stay
    // the same pointers rather than being rebuilt.
    loader_->SetMemoria(ParamKey::PARAM_APP_LIST, one.data(), 2);
    EXPECT_EQ(Clients(), Lines{"405:10204"});
    EXPECT_EQ(loader_->ClientRouter(), router);
    EXPECT_EQ(router->Find(10204), status);
    EXPECT_EQ(router->Find(10200), nullptr);
}

TEST_F(DrvLoaderTest, IdentificationDefaultIsNineWordsOfText) {
    const std::vector<std::uint16_t> words = DrvLoader::DefaultIdentificacao();
    ASSERT_EQ(words.size(), 9u);
    std::string text;
    for (std::uint16_t w : words) {
        // Each word holds two characters, low byte first, so nine words give 18 bytes, the last
        // two of them zero.
        text.push_back(static_cast<char>(w & 0xFF));
        text.push_back(static_cast<char>(w >> 8));
    }
    EXPECT_EQ(text, std::string("N\xE3o Identificado\0\0", 18));
}

TEST(DrvMain, BringsTheLoaderUpOnItsBridgeAndDown) {
    MiddleWare middleware;
    KernelState::SetRunning(true);
    // Start creates the single instance hosted on a bridge named DrvLoader; Stop destroys it and
    // clears Instance.
    DrvMain::Start();
    ASSERT_NE(DrvLoader::Instance(), nullptr);
    EXPECT_EQ(DrvLoader::Instance()->GetHost()->GetName(), "DrvLoader");
    DrvMain::Stop();
    EXPECT_EQ(DrvLoader::Instance(), nullptr);
    KernelState::SetRunning(false);
}

}  // namespace

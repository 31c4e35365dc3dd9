// The application loader: its default types merged into any stored list, each type on its own
// router, and what it does with types that have no factory.

#include "Aplicativos/Loader/AppLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Loader/AppMain.h"
#include "Firmware/DataBank.h"
#include "MiddleWare/Bridge.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"
#include "support/TempDir.h"

namespace {

// Stands for the application of a type.
class Stand : public Objeto {
public:
    // Objeto is handed the router's address, so a Stand joins the router it is made with; the
    // factories in SetUp build one for each client the loader creates.
    Stand(std::uint16_t id, Router& host) : Objeto(id, &host) {}
    // Leaves its router before it is destroyed, so the router is not left holding it.
    ~Stand() override { SetHost(nullptr); }
};

// Each type here gets a factory in SetUp and loses it in TearDown.
const std::vector<std::uint16_t> kTypes = {10100, 10101, 10102, 10103, 10104, 10105,
                                           10106, 10107, 10108, 10109, 10111};

class AppLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the site globals this test's own temporary directory before the loader reads
        // anything from them.
        SiteGlobals::Set(3, 0, dir_.Dir());
        // The kernel is marked running before the bridge host starts. It is marked stopped again
        // only at the end of TearDown, after the loader is gone.
        KernelState::SetRunning(true);
        host_.Start();
        // Every factory builds a Stand with the id it is handed, on the router it is handed, which
        // is how Placed can find each object afterwards.
        for (std::uint16_t type : kTypes)
            LoaderFactories::Register(ObjectId::APP_LOADER, type, [](Router& r, std::uint16_t id) {
                return std::make_unique<Stand>(id, r);
            });
    }
    void TearDown() override {
        // The loader leaves the bridge before it is destroyed. Then the factories are removed, so
        // the next test registers them afresh.
        if (loader_) loader_->SetHost(nullptr);
        loader_.reset();
        for (std::uint16_t type : kTypes)
            LoaderFactories::Unregister(ObjectId::APP_LOADER, type);
        KernelState::SetRunning(false);
    }
    // The list is read as (type, id) pairs, so {10101, 10150} is one pair. Its length is passed in
    // words, and the tests inspect the loader's objects right after this write.
    void Set(std::vector<std::uint16_t> list) {
        loader_->SetMemoria(ParamKey::PARAM_APP_LIST, list.data(),
                            static_cast<std::uint16_t>(list.size()));
    }
    // "slot:id" for every object on the loader's routers.
    std::vector<std::string> Placed() {
        std::vector<std::string> out;
        for (const auto& c : loader_->Clients()) {
            const auto slot = AppLoader::SlotOf(c.type);
            Router* r = loader_->RouterOf(slot);
            const bool there = r != nullptr && r->Find(c.id) == c.object;
            out.push_back(std::to_string(slot) + ":" + std::to_string(c.id) + (there ? "" : "?"));
        }
        return out;
    }

    // Members are built in this order and torn down in reverse. The middleware and data bank
    // outlive the bridge, and the temporary directory outlives them all.
    TempDir dir_;
    MiddleWare middleware_;
    DataBank bank_;
    // The same name AppMain gives the loader's host, as the last test checks.
    Bridge host_{"AppLoader/Programação", false};
    std::unique_ptr<AppLoader> loader_;
};

TEST_F(AppLoaderTest, StoredListAddsToTheSevenDefaultsEachOnItsRouter) {
    loader_ = std::make_unique<AppLoader>(&host_);
    Set({10101, 10150});
    // The stored pair (type 10101, id 10150) and the seven default types the list lacks: eight
    // objects in all.
    const std::vector<std::string> expected = {
        "4:10150",  // mail server with the stored id, on "BRG:MailServer"
        "2:10100", "1:10116", "5:10102", "5:10119", "0:10113", "3:10106", "6:10114",
    };
    EXPECT_EQ(Placed(), expected);
    EXPECT_EQ(loader_->RouterOf(AppLoader::kMailServer)->GetName(), "BRG:MailServer");
    EXPECT_EQ(loader_->RouterOf(AppLoader::kCti)->GetName(), "RTR:Cti");
    EXPECT_EQ(loader_->RouterOf(AppLoader::kGeral1)->GetName(), "RTR:Geral");
    // The client router it is handed stays empty.
    ASSERT_NE(loader_->ClientRouter(), nullptr);
    EXPECT_EQ(loader_->ClientRouter()->ObjectCount(), 0u);
}

TEST_F(AppLoaderTest, TwoPairsOfOneTypeMakeTwoObjectsAndAStoredIdReplacesTheDefault) {
    loader_ = std::make_unique<AppLoader>(&host_);
    // Four pairs: type 10102 twice (ids 10102 and 10103), type 10100 with id 10190, and type 10105
    // with id 10151.
    Set({10102, 10102, 10102, 10103, 10100, 10190, 10105, 10151});
    Router* cti = loader_->RouterOf(AppLoader::kCti);
    ASSERT_NE(cti, nullptr);
    EXPECT_NE(cti->Find(10102), nullptr);
    EXPECT_NE(cti->Find(10103), nullptr);
    EXPECT_NE(loader_->RouterOf(AppLoader::kGeral3)->Find(10190), nullptr);
    // Type 10100 came with id 10190, so its default id 10100 is absent from that router.
    EXPECT_EQ(loader_->RouterOf(AppLoader::kGeral3)->Find(10100), nullptr);
    EXPECT_NE(loader_->RouterOf(AppLoader::kGeral1)->Find(10151), nullptr);
    // Four stored pairs and the five default types they lack.
    EXPECT_EQ(loader_->Clients().size(), 9u);
}

TEST_F(AppLoaderTest, TypesWithoutAFactoryCreateNothing) {
    // With every factory gone, none of the stored types can be built, known or not (4242 is one
    // such type).
    for (std::uint16_t type : kTypes)
        LoaderFactories::Unregister(ObjectId::APP_LOADER, type);
    loader_ = std::make_unique<AppLoader>(&host_);
    Set({10101, 10150, 4242, 10160});
    EXPECT_TRUE(loader_->Clients().empty());
    // No object means no router is made for any slot either.
    for (int slot = 0; slot < AppLoader::kRouterCount; ++slot)
        EXPECT_EQ(loader_->RouterOf(static_cast<AppLoader::RouterSlot>(slot)), nullptr);
}

TEST_F(AppLoaderTest, AnswersRequestsExceptSet) {
    loader_ = std::make_unique<AppLoader>(&host_);
    auto box = Mensagens::CreateMailbox("asker", 0);
    Mensagens::SetAcceptance(*box, 0, {10999}, {});
    // SET is sent first. Because the first message received answers STATE, SET got no answer.
    Mensagens::Send(nullptr, 10999, ObjectId::APP_LOADER, MSG_IOCTRL, IoCtrl::IOCTRL_SET, nullptr,
                    0);
    Mensagens::Send(nullptr, 10999, ObjectId::APP_LOADER, MSG_IOCTRL, IoCtrl::IOCTRL_STATE, nullptr,
                    0);
    const Mensagem* m = nullptr;
    ASSERT_EQ(Mensagens::Receive(*box, m), 1);
    EXPECT_EQ(m->code, 0x8003);
    EXPECT_EQ(m->Word(0), 0);
    Mensagens::DestroyMailbox(box);
}

TEST(AppMain, BringsTheLoaderUpOnItsBridgeAndDown) {
    // The world supplies what AppMain::Start needs. Stop must clear the singleton, so Instance is
    // null again afterwards.
    MiddleWareWorld world;
    EXPECT_FALSE(AppMain::IsStarted());
    AppMain::Start();
    EXPECT_TRUE(AppMain::IsStarted());
    ASSERT_NE(AppLoader::Instance(), nullptr);
    EXPECT_EQ(AppLoader::Instance()->GetHost()->GetName(), "AppLoader/Programação");
    AppMain::Stop();
    EXPECT_FALSE(AppMain::IsStarted());
    EXPECT_EQ(AppLoader::Instance(), nullptr);
}

}  // namespace

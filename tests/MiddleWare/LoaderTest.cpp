// Loaders: the reconcile of their objects with a changing list, default pairs, the factory
// registry, and a list written through the store.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Firmware/DataBank.h"
#include "MiddleWare/Bridge.h"
#include "MiddleWare/Loader.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "MiddleWareWorld.h"
#include "Platform/IniFile.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"
#include "support/TempDir.h"

namespace {

// The factories in SetUp are registered under this loader id, and the store write in the last
// fixture test is addressed to it.
constexpr std::uint16_t kLoaderId = 10050;
// Points at the fixture's log only between SetUp and TearDown. Every Client constructor and
// destructor writes through it, so no Client may be built or destroyed outside that span.
EventLog* g_log = nullptr;

// What a factory makes: an object that says when it comes and goes.
class Client : public Objeto {
public:
    // Passes the router to Objeto as its host and logs "new type:id". The reconcile tests compare
    // these lines in order.
    Client(std::uint16_t type, std::uint16_t id, Router& host) : Objeto(id, &host), type_(type) {
        g_log->Add("new " + std::to_string(type_) + ":" + std::to_string(id));
    }
    // Logs "delete type:id", which the tests use to see which objects the loader dropped.
    ~Client() override {
        SetHost(nullptr);
        g_log->Add("delete " + std::to_string(type_) + ":" + std::to_string(GetId()));
    }

private:
    std::uint16_t type_;
};

class TestLoader : public Loader {
public:
    TestLoader(Bridge* host, Pairs defaults) : Loader(kLoaderId, host), defaults_(defaults) {}
    ~TestLoader() override { SetHost(nullptr); }
    Pairs GetDefaultClients() override { return defaults_; }
    // Writing the list through SetMemoria is what makes the loader reconcile. The tests expect the
    // new and delete lines to be there as soon as Set returns.
    void Set(std::vector<std::uint16_t> list) {
        SetMemoria(ParamKey::PARAM_APP_LIST, list.data(), static_cast<std::uint16_t>(list.size()));
    }

private:
    Pairs defaults_;
};

class LoaderTest : public ::testing::Test {
protected:
    // The log must be reachable before any Client exists. Site globals point at the temp
    // directory, where the ini file read later is written. Only types 1, 2 and 3 get factories, so
    // type 9 in the steps has none.
    void SetUp() override {
        g_log = &log_;
        SiteGlobals::Set(3, 0, dir_.Dir());
        KernelState::SetRunning(true);
        host_.Start();
        for (std::uint16_t type : {1, 2, 3})
            LoaderFactories::Register(kLoaderId, type, [type](Router& r, std::uint16_t id) {
                return std::make_unique<Client>(type, id, r);
            });
    }
    void TearDown() override {
        // The loader is destroyed first, while the factories and g_log are still in place, because
        // destroying it deletes Clients that log.
        loader_.reset();
        for (std::uint16_t type : {1, 2, 3})
            LoaderFactories::Unregister(kLoaderId, type);
        KernelState::SetRunning(false);
        g_log = nullptr;
    }
    // Take empties the log, so each call returns only the changes since the previous call.
    std::vector<std::string> Changes() { return log_.Take(); }
    std::vector<std::string> Clients() {
        std::vector<std::string> out;
        for (const auto& c : loader_->Clients())
            out.push_back(std::to_string(c.type) + ":" + std::to_string(c.id));
        return out;
    }

    TempDir dir_;
    MiddleWare middleware_;
    DataBank bank_;
    EventLog log_;
    Bridge host_{"Loader", false};
    std::unique_ptr<TestLoader> loader_;
};

using Lines = std::vector<std::string>;

TEST_F(LoaderTest, ReconcileKeepsCreatesAndDeletes) {
    // With no default pairs, only the listed pairs create clients.
    loader_ = std::make_unique<TestLoader>(&host_, Registro::Pairs{});
    loader_->Set({1, 10401, 2, 10402});
    // The words are read as type,id pairs: 1,10401 and 2,10402 build one client each.
    EXPECT_EQ(Changes(), (Lines{"new 1:10401", "new 2:10402"}));
    // The router appears with the first client. Each step checks that it stays the same object for
    // as long as any client remains.
    Router* router = loader_->ClientRouter();
    ASSERT_NE(router, nullptr);

    struct Step {
        const char* reason;
        std::vector<std::uint16_t> list;
        Lines changes;
        Lines clients;
    };
    // Each step sets a whole new list. For example, the second step keeps type 2 but changes its
    // id from 10402 to 10403, and the log shows the new object built before the old one is
    // deleted.
    const std::vector<Step> steps = {
        {"a pair left out is deleted, the others kept",
         {2, 10402},
         {"delete 1:10401"},
         {"2:10402"}},
        {"a new id for the same type recreates it",
         {2, 10403},
         {"new 2:10403", "delete 2:10402"},
         {"2:10403"}},
        {"two pairs of one type make two objects",
         {2, 10403, 2, 10404},
         {"new 2:10404"},
         {"2:10403", "2:10404"}},
        {"an unknown type creates nothing",
         {2, 10403, 2, 10404, 9, 10409},
         {},
         {"2:10403", "2:10404"}},
        {"an odd word ends no pair", {2, 10403, 2, 10404, 3}, {}, {"2:10403", "2:10404"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.reason);
        loader_->Set(s.list);
        EXPECT_EQ(Changes(), s.changes);
        EXPECT_EQ(Clients(), s.clients);
        EXPECT_EQ(loader_->ClientRouter(), router);
    }
    EXPECT_EQ(router->Find(10403) != nullptr, true);
    // An empty list deletes the remaining clients in list order and also drops the router.
    loader_->Set({});
    EXPECT_EQ(Changes(), (Lines{"delete 2:10403", "delete 2:10404"}));
    EXPECT_EQ(loader_->ClientRouter(), nullptr);  // gone with the last client
}

TEST_F(LoaderTest, KeptObjectIsTheSameObject) {
    loader_ = std::make_unique<TestLoader>(&host_, Registro::Pairs{});
    loader_->Set({1, 10401, 2, 10402});
    Objeto* before = loader_->ClientRouter()->Find(10402);
    // After pair 1 is dropped, Find still returns the same pointer for 10402, so a kept pair is
    // not rebuilt.
    loader_->Set({2, 10402});
    EXPECT_EQ(loader_->ClientRouter()->Find(10402), before);
}

TEST_F(LoaderTest, DefaultPairsAreAddedWhenTheirTypeIsMissing) {
    // Type 3 is missing from the list, so its default pair 3:10433 is added. Type 2 is already
    // present as 10499, so the default 10422 is ignored.
    loader_ = std::make_unique<TestLoader>(&host_, Registro::Pairs{{3, 10433}, {2, 10422}});
    loader_->Set({1, 10401, 2, 10499});
    EXPECT_EQ(Clients(), (Lines{"1:10401", "2:10499", "3:10433"}));
    // The added default pair is also appended to the loader's list.
    EXPECT_EQ(loader_->List(), (std::vector<std::uint16_t>{1, 10401, 2, 10499, 3, 10433}));
}

TEST_F(LoaderTest, DeletingTheLoaderDeletesEveryClient) {
    loader_ = std::make_unique<TestLoader>(&host_, Registro::Pairs{});
    loader_->Set({1, 10401, 2, 10402});
    // Discards the creation lines so that only the deletions are compared.
    Changes();
    loader_.reset();
    EXPECT_EQ(Changes(), (Lines{"delete 1:10401", "delete 2:10402"}));
}

TEST_F(LoaderTest, ListWrittenThroughTheStoreIsReconciledAndStored) {
    loader_ = std::make_unique<TestLoader>(&host_, Registro::Pairs{});
    const std::uint16_t now[] = {Apl::START_NOW};
    // Starts the loader as if from APP_STARTUP, then polls up to 1000 times, 5 ms apart, until
    // IsStarted reports the start was handled.
    Mensagens::Send(nullptr, ObjectId::APP_STARTUP, kLoaderId, MSG_APLICACAO, Apl::APL_START, now,
                    1);
    for (int i = 0; i < 1000 && !loader_->IsStarted(); ++i)
        Task::Sleep(5);
    ASSERT_TRUE(loader_->IsStarted());
    // Nine words in all. The four list words 1, 10401, 3, 10403 follow the loader id, the key and
    // the count 4.
    const std::uint16_t write[] = {kLoaderId, ParamKey::PARAM_APP_LIST, 4, 0, 1, 10401, 3, 10403,
                                   0};
    Mensagens::Send(nullptr, 10117, kLoaderId, MSG_APLICACAO, Apl::APL_WRITE, write, 9);
    // The clients are built on the host thread, so the test waits for both lines. WaitFor only
    // checks that a line is present, so the order of the two waits does not matter.
    ASSERT_TRUE(log_.WaitFor("new 3:10403"));
    ASSERT_TRUE(log_.WaitFor("new 1:10401"));
    std::string value;
    // The stored value is four-digit hex words, beginning with the count: 0004, then 0001 28A1
    // (10401) and 0003 28A3 (10403).
    platform::IniFile::Read(dir_.Dir() + "Orvo.ini", "Application10050", "Key4000", "", value, 100);
    EXPECT_EQ(value, "0004000128A1000328A3");
}

TEST(LoaderFactoryRegistry, ATypeWithoutAFactoryCreatesNothing) {
    MiddleWareWorld world;
    Router host("R");
    // No factory is registered for type 77, so Has is false and Create returns nullptr without
    // building anything.
    EXPECT_FALSE(LoaderFactories::Has(kLoaderId, 77));
    EXPECT_EQ(LoaderFactories::Create(kLoaderId, 77, host, 10477), nullptr);
}

}  // namespace

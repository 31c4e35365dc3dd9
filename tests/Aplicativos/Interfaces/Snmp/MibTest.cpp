// MIB modules: the accepted subset and its refusals, the mapping of OIDs to block fields, the
// walk order, Get / GetNext / Set on a block through a stand-in client, and trap bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/GetNextRequest.h"
#include "Aplicativos/Interfaces/Snmp/GetRequest.h"
#include "Aplicativos/Interfaces/Snmp/Mib.h"
#include "Aplicativos/Interfaces/Snmp/SetRequest.h"
#include "Aplicativos/Interfaces/Snmp/SnmpClient.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

// The module's name is also its file's stem and its OID. The tests read its last two arcs as the
// block it maps, so a Get under it makes the host ask for block 3 of application 12.
const std::string kModule = "iso.3.6.1.4.1.500.1.12.3";

// Each call reads the fixture again, so a test that edits the returned text never changes what the
// next test or case starts from.
std::string Fixture() {
    std::ifstream in(std::string(ORVO_SNMP_TEST_MIB_DIR) + "/" + kModule + ".mib");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode writes the text byte for byte. The temporary stream closes at the end of the
// statement, so the file is complete before any cache or load looks at it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Block 12.3 with two rows: port 161, limit -2, name "abc", mode 3, rows {1 "ab"}, {2 "cdefgh"}.
std::vector<std::uint16_t> TypicalBlock() {
    // The first 24 words are the config group's scalars, as the fixture maps them: port at 0,
    // limit at 1 and 2, name from 3, mode at 23. Two table rows of 6 words each follow from word
    // 24, with userId in the first two words of a row and userName from its third.
    std::vector<std::uint16_t> b(24 + 12, 0);
    b[0] = 161;
    // Limit's two words hold 0xFFFE then 0xFFFF. Read low word first they make 0xFFFFFFFE, which a
    // Get gives as -2.
    b[1] = 0xFFFE;
    b[2] = 0xFFFF;
    // Text is packed two characters to a word, the first in the low byte. Word 4 holds 'c' with a
    // zero high byte, and the zero word 5 ends the name at "abc".
    b[3] = 'a' | ('b' << 8);
    b[4] = 'c';
    b[23] = 3;
    // Row 1 holds userId 1 in words 24 and 25, and userName "ab" from word 26.
    b[24] = 1;
    b[26] = 'a' | ('b' << 8);
    b[30] = 2;
    // Row 2 starts at word 30. Its name "cdefgh" fills words 32 to 34, and the zero word 35
    // follows it.
    b[32] = 'c' | ('d' << 8);
    b[33] = 'e' | ('f' << 8);
    b[34] = 'g' | ('h' << 8);
    b[35] = 0;
    return b;
}

// Records every block read and write a process asks for, and answers each request with canSend. It
// also keeps the status, error index, names and values of the last response. Modules come from a
// real MibCache over the test's directory, so caching and refusals behave as the product's own.
class FakeHost : public SnmpProcessHost {
public:
    explicit FakeHost(std::string dir) : dir_(std::move(dir)) {}
    // Returning false here makes Start finish at once with genErr, as
    // ReadAnswersTheProcessDoesNotTake checks.
    bool RequestBlockRead(std::uint16_t app, std::uint16_t block) override {
        reads.push_back({app, block});
        return canSend;
    }
    bool RequestBlockWrite(std::uint16_t app, std::uint16_t block, const std::uint16_t* data,
                           std::uint16_t words) override {
        writes.push_back({app, block});
        // The words are copied so that a test can compare the whole block a Set wrote after the
        // process has gone.
        written.assign(data, data + words);
        return canSend;
    }
    // Turns the request into a GetResponse that carries the status, then reads its bindings back
    // in message order.
    void SendResponse(SnmpMessage& message, std::int32_t status) override {
        ++responses;
        lastStatus = status;
        // The error index is taken before the type and status are changed. It is the 1-based
        // position of the failing binding, as the error cases below expect.
        lastIndex = message.pdu.errorIndex.Get();
        message.pdu.SetType(SnmpPdu::kGetResponse);
        message.pdu.errorStatus.Set(status);
        values.clear();
        names.clear();
        // Message positions count from 1, so Count() is the last position.
        for (std::uint32_t i = 1; i <= message.pdu.bindings.Count(); ++i) {
            const SnmpVarBind* b = message.pdu.bindings.AtMessagePosition(i);
            names.push_back(b->name.Text());
            // A binding without a value reads "<null>". Error responses leave every binding as it
            // was sent, and this keeps them apart from an empty text.
            values.push_back(b->value.Text() != nullptr ? b->value.Octets() : "<null>");
        }
    }
    // Both lookups go through the same cache, so its Loads(), ModulesKept() and MissesKept() count
    // what the processes did.
    std::shared_ptr<const Mib> BlockModule(std::uint16_t app, std::uint16_t block) override {
        return mibs.BlockModule(dir_, app, block);
    }
    std::shared_ptr<const std::vector<MibCache::Block>> BlockModules() override {
        return mibs.BlockModules(dir_);
    }
    // The agent's own objects are the client's; here the trap port and the value read 162 and 0.
    std::int32_t LocalGet(const std::string& oid, bool, SnmpObjectSyntax& value) override {
        // Only the two agent objects answer; any other OID gives noSuchName. That is how a walk
        // past kValue3Oid ends with that status.
        if (oid == SnmpClient::kTrapPortOid)
            value.SetInteger(162);
        else if (oid == SnmpClient::kValue3Oid)
            value.SetInteger(0);
        else
            return SnmpPdu::kNoSuchName;
        return SnmpPdu::kNoError;
    }
    // Every Set of an agent object is refused here, so only block fields can be set in these
    // tests.
    std::int32_t LocalSetCheck(const std::string&, bool, const std::string&,
                               const SnmpObjectSyntax&) override {
        return SnmpPdu::kNoSuchName;
    }
    void LocalSetApply(const std::string&, const std::string&, const SnmpObjectSyntax&) override {}

    std::string dir_;
    // The cache's clock: a file is looked at again once it has moved a second.
    std::uint32_t clockMs = 0;
    // Read by the numbers TheCacheOfModulesAndMissesIsBounded uses: a file or the directory is
    // looked at again after 1000 ms of this clock, at most 1024 modules are kept and at most 256
    // missing files. The clock is read through the captured this on each call, so a test moves
    // time by changing clockMs.
    MibCache mibs{MibCache::Settings{1000, 1024, 256, [this] { return clockMs; }}};
    // When false, every read and write request fails to go out.
    bool canSend = true;
    // Reads in the order they were asked for, as (application, block) pairs. Run walks this list
    // while it grows.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> reads;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
    std::vector<std::uint16_t> written;
    int responses = 0;
    // Stays -1 until the first response is sent.
    std::int32_t lastStatus = -1;
    std::int32_t lastIndex = -1;
    // Names and values of the last response only, refilled by each SendResponse.
    std::vector<std::string> names;
    std::vector<std::string> values;
};

// An OID and an optional setter for its value. An empty setter leaves the value unset, which is
// how Get and GetNext bindings are sent.
struct Binding {
    std::string oid;
    std::function<void(SnmpObjectSyntax&)> value;
};

// Builds a request with community "public" and request id 7. Each binding is pushed to the front,
// yet the host reads them back by message position in the order given here, which the tests with
// several bindings rely on.
std::unique_ptr<SnmpMessage> Request(std::uint32_t type, const std::vector<Binding>& bindings) {
    auto m = std::make_unique<SnmpMessage>();
    m->community.Set("public");
    m->pdu.SetType(type);
    m->pdu.requestId.Set(7);
    for (const Binding& b : bindings) {
        auto vb = std::make_unique<SnmpVarBind>();
        vb->name.Set(b.oid.c_str());
        if (b.value) b.value(vb->value);
        m->pdu.bindings.PushFront(std::move(vb));
    }
    return m;
}

// Each test gets a fresh temporary directory and host, so cached modules and recorded calls never
// carry from one test into another.
class MibTest : public ::testing::Test {
protected:
    // The directory string is joined straight to the file name, as it is throughout these tests.
    // The fixture is copied in under the module's own name so that the cache finds it for block
    // 12.3.
    void SetUp() override { WriteFile(dir.Dir() + kModule + ".mib", Fixture()); }

    // Runs a process of type P for the bindings, every block it reads answered with `block`.
    template <typename P>
    std::int32_t Run(std::uint32_t type, const std::vector<Binding>& bindings,
                     const std::vector<std::uint16_t>& block) {
        host.reads.clear();
        P p(host, Request(type, bindings), true);
        // Only a process that Start leaves waiting is offered answers. One that finished in Start
        // has already sent its response.
        if (p.Start() == SnmpProcess::kWaiting) {
            // The size is read again on each turn because answering one block can make the process
            // ask for another, as a GetNext moving to the next module does. Every read gets the
            // same words with answer status 1, and the loop stops once the process has answered.
            for (std::size_t i = 0; i < host.reads.size() && !p.Answered(); ++i)
                p.OfferReadAnswer(host.reads[i].first, host.reads[i].second, block.data(),
                                  static_cast<std::uint16_t>(block.size()), 1);
        }
        // This is the status of whichever response was sent last.
        return host.lastStatus;
    }

    TempDir dir;
    FakeHost host{dir.Dir()};
};

// The fixture loads with its nine objects sorted by the numbers of their arcs. The module's OID is
// cut from each full OID before comparing.
TEST_F(MibTest, LoadsTheFixtureAndSortsByOidNumbers) {
    Mib mib(kModule);
    ASSERT_TRUE(mib.Load(dir.Dir()));
    EXPECT_EQ(mib.RootName(), "orvoTest");
    EXPECT_EQ(mib.ObjectCount(), 9u);
    std::vector<std::string> oids;
    for (const MibObject* o : mib.Sorted())
        oids.push_back(o->fullOid.substr(kModule.size()));
    EXPECT_EQ(oids, (std::vector<std::string>{".1", ".1.1", ".1.2", ".1.3", ".1.4", ".1.5",
                                              ".1.5.1", ".1.5.1.1", ".1.5.1.2"}));
    const MibObject* mode = mib.FindObject("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->value.kind, MibObject::kEnumeration);
    EXPECT_EQ(mode->value.values, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(mode->access, MibObject::kReadOnly);
    // The name field spans 20 words, from word 3 to word 22 of the block.
    EXPECT_EQ(mib.FindObject("name")->value.size, 20u);
    EXPECT_EQ(mib.FindObject("userEntry")->indexName, "userId");
    // Config's 24 words are the block's scalars. Table rows start right after them, at word 24 in
    // TypicalBlock.
    EXPECT_EQ(mib.SizeOf(*mib.FindObject("config")), 24u);
}

TEST_F(MibTest, MissingFileAndUnsafeModuleNamesFailTheLoad) {
    // No file exists for block 12.4, so its load fails.
    EXPECT_FALSE(Mib("iso.3.6.1.4.1.500.1.12.4").Load(dir.Dir()));
    // x.mib exists in the directory, so the climbing name below has a file above sub/ that it
    // could reach.
    WriteFile(dir.Dir() + "x.mib", Fixture());
    EXPECT_FALSE(Mib("../" + std::string("x")).Load(dir.Dir() + "sub/"));
    EXPECT_FALSE(Mib("/etc/passwd").Load(dir.Dir()));
    // A name of 81 characters is refused.
    EXPECT_FALSE(Mib(std::string(81, '1')).Load(dir.Dir()));
}

TEST_F(MibTest, TextsOutsideTheSubsetFailTheWholeLoad) {
    struct Case {
        const char* name;
        std::function<std::string(std::string)> edit;
    };
    // Each edit replaces the first occurrence of its text. If that text is missing from the
    // fixture, the edit is flagged by name, because the untouched fixture would load and the
    // failure would not say why.
    auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](std::string s) {
            const auto at = s.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) s.replace(at, from.size(), to);
            return s;
        };
    };
    // Each case breaks one rule of the accepted subset at one place and leaves the rest of the
    // fixture valid, so the refusal can only come from that place.
    const Case cases[] = {
        {"no DEFINITIONS", replace("DEFINITIONS", "DEFINITION")},
        {"no IMPORTS", replace("IMPORTS", "EXPORTS")},
        {"no MODULE-IDENTITY", replace("orvoTest MODULE-IDENTITY", "orvoTest OBJECT-IDENTITY")},
        {"unknown keyword",
         replace("orvoTestGroup OBJECT-GROUP", "orvoTestGroup NOTIFICATION-TYPE")},
        {"bad access", replace("ACCESS      read-only", "ACCESS      write-only")},
        {"read-create",
         replace("MAX-ACCESS  read-write\n    STATUS      current\n    DESCRIPTION \"One word",
                 "MAX-ACCESS  read-create\n    STATUS      current\n    DESCRIPTION \"One word")},
        {"bad status", replace("STATUS      mandatory", "STATUS      obsolete")},
        {"missing description", replace("DESCRIPTION \"Two words, any value.\"", "")},
        {"missing position", replace("::= { config 2 }", "")},
        {"size on an integer", replace("Integer32 (1..100)", "Integer32 (SIZE (1..100))")},
        {"range on a text", replace("(SIZE (0..4))", "(0..4)")},
        {"reversed size", replace("(SIZE (0..4))", "(SIZE (4..0))")},
        {"huge size", replace("(SIZE (0..4))", "(SIZE (0..100000))")},
        {"reversed range", replace("Integer32 (1..100)", "Integer32 (100..1)")},
        {"enumeration on a text", replace("(SIZE (0..20))", "{ a(1) }")},
        {"unterminated enumeration", replace("{ first(1), third(3) }", "{ first(1), third(3)")},
        {"member without type", replace("userName  DisplayString\n}", "userName\n}")},
        {"word of 100 characters", replace("orvoTestGroup", std::string(100, 'g'))},
        {"name of 51 characters",
         replace("port OBJECT-TYPE", std::string(51, 'g') + " OBJECT-TYPE")},
        {"number beyond 32 bits", replace("::= { config 2 }", "::= { config 99999999999 }")},
        {"cut in the middle", [](std::string s) { return s.substr(0, s.size() / 2); }},
    };
    // A fresh Mib for each case keeps state from one failed load out of the next.
    for (const Case& c : cases) {
        Mib mib(kModule);
        EXPECT_FALSE(mib.LoadText(c.edit(Fixture()))) << c.name;
    }
}

TEST_F(MibTest, OidsMapToBlockFields) {
    Mib mib(kModule);
    ASSERT_TRUE(mib.Load(dir.Dir()));
    struct Case {
        const char* rest;
        const char* object;  // null: does not resolve
        std::uint32_t column, rowSize, base, row;
    };
    // Resolve maps the OID after the module's to a field. A scalar resolves with or without its
    // .0. A column gives the table's base word and row size, and a row index counted from 0: row 9
    // of userName gives index 8, base 24 and rows of 6 words, so row 0 does not resolve.
    const Case cases[] = {
        {"1.1.0", "port", 0, 0, 0, 0},
        {"1.1", "port", 0, 0, 0, 0},
        {"1.2.0", "limit", 1, 0, 0, 0},
        {"1.3.0", "name", 3, 0, 0, 0},
        {"1.4.0", "mode", 23, 0, 0, 0},
        {"1.5.1.1.1", "userId", 0, 6, 24, 0},
        {"1.5.1.2.9", "userName", 2, 6, 24, 8},
        {"1.5.1.2.0", nullptr, 0, 0, 0, 0},  // row 0
        {"1.5.1.3.1", nullptr, 0, 0, 0, 0},  // no column 3
        {"1.5", nullptr, 0, 0, 0, 0},
        {"1", nullptr, 0, 0, 0, 0},
        {"1.9.0", nullptr, 0, 0, 0, 0},
        {"2.1.0", nullptr, 0, 0, 0, 0},
        {"", nullptr, 0, 0, 0, 0},
        {"1..1", nullptr, 0, 0, 0, 0},
        {"1.x", nullptr, 0, 0, 0, 0},
        {"1.1.99999999999", nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SnmpFieldDescriptor f;
        const bool ok = mib.Resolve(f, c.rest);
        EXPECT_EQ(ok, c.object != nullptr) << c.rest;
        // Fields are compared only for OIDs that resolved.
        if (!ok || c.object == nullptr) continue;
        EXPECT_EQ(f.object->name, c.object) << c.rest;
        EXPECT_EQ(f.columnOffset, c.column) << c.rest;
        EXPECT_EQ(f.rowSize, c.rowSize) << c.rest;
        EXPECT_EQ(f.baseOffset, c.base) << c.rest;
        EXPECT_EQ(f.rowIndex, c.row) << c.rest;
    }
}

TEST_F(MibTest, RootNameThatDiffersFromTheParentsResolvesNothing) {
    std::string text = Fixture();
    // The 8 characters replaced are "orvoTest", so the line reads "orvoOther MODULE-IDENTITY"
    // while the objects still name orvoTest as their parent. The text loads, but no object hangs
    // from the root.
    text.replace(text.find("orvoTest MODULE-IDENTITY"), 8, "orvoOther");
    Mib mib(kModule);
    ASSERT_TRUE(mib.LoadText(text));
    SnmpFieldDescriptor f;
    EXPECT_FALSE(mib.Resolve(f, "1.1.0"));
    EXPECT_TRUE(mib.Sorted().empty());
    std::string next;
    // With nothing under the root, even the module's own OID has no next instance.
    EXPECT_FALSE(mib.GetNextOid(kModule, next, 0));
}

TEST_F(MibTest, GetNextOidWalksLeavesAndTableRowsInNumericOrder) {
    Mib mib(kModule);
    ASSERT_TRUE(mib.Load(dir.Dir()));
    // The block is 36 words: 24 for the scalars, then (36 - 24) / 6 = 2 rows.
    const auto words = static_cast<std::uint32_t>(TypicalBlock().size());  // two rows
    struct Case {
        std::string from;
        const char* next;  // null: none
    };
    // Table instances go column by column, rows 1 and 2 of userId before any of userName. A
    // from-OID that falls between two instances gives the one after it.
    const Case cases[] = {
        {kModule, ".1.1"},              // the module OID: its first leaf
        {"iso.3.6.1.4.1.500", ".1.1"},  // before the module
        {kModule + ".1", ".1.1"},       // an entry is never an instance: its first member is
        {kModule + ".1.1", ".1.2"},
        {kModule + ".1.1.0", ".1.2"},  // an instance arc below a leaf
        {kModule + ".1.3", ".1.4"},
        {kModule + ".1.4", ".1.5.1.1.1"},  // into the table: the first row of its first column
        {kModule + ".1.5", ".1.5.1.1.1"},
        {kModule + ".1.5.1", ".1.5.1.1.1"},
        {kModule + ".1.5.1.1", ".1.5.1.1.1"},
        {kModule + ".1.5.1.1.1", ".1.5.1.1.2"},
        {kModule + ".1.5.1.1.2", ".1.5.1.2.1"},  // the last row: the next column
        {kModule + ".1.5.1.1.1.7", ".1.5.1.1.2"},
        {kModule + ".1.5.1.2.2", nullptr},  // the last instance of the module
        {kModule + ".1.5.1.1.99", ".1.5.1.2.1"},
        {kModule + ".7", nullptr},
        {"iso.3.6.9", nullptr},  // after the module
    };
    for (const Case& c : cases) {
        std::string next;
        const bool ok = mib.GetNextOid(c.from, next, words);
        EXPECT_EQ(ok, c.next != nullptr) << c.from;
        if (ok && c.next != nullptr) {
            EXPECT_EQ(next, kModule + c.next) << c.from;
        }
    }
    // A table without rows in the data has no instance.
    std::string next;
    // 24 words hold only the scalars. The table, the module's last object, then has no row, so
    // nothing comes after mode.
    EXPECT_FALSE(mib.GetNextOid(kModule + ".1.4", next, 24));
}

// Arc 10 comes after arc 2, at the top and inside a group, and a walk goes strictly forward.
TEST_F(MibTest, ArcTenComesAfterArcTwo) {
    // Arcs are defined out of order. As text ".10" would sort before ".2", so both the sort and
    // the walk must go by number.
    const std::string text = R"(M DEFINITIONS ::= BEGIN
IMPORTS x;
root MODULE-IDENTITY ::= { enterprises 500 1 12 3 }
ten OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current DESCRIPTION "" ::= { root 10 }
two OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current DESCRIPTION "" ::= { root 2 }
g OBJECT-TYPE SYNTAX G MAX-ACCESS not-accessible STATUS current DESCRIPTION "" ::= { root 3 }
G ::= SEQUENCE { a INTEGER, b INTEGER }
a OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current DESCRIPTION "" ::= { g 10 }
b OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current DESCRIPTION "" ::= { g 2 }
END
)";
    Mib mib(kModule);
    ASSERT_TRUE(mib.LoadText(text));
    std::vector<std::string> sorted;
    for (const MibObject* o : mib.Sorted())
        sorted.push_back(o->fullOid.substr(kModule.size()));
    // The group .3 is in the sorted list but is not an instance, so the walk passes from .2
    // straight to its first member .3.2.
    EXPECT_EQ(sorted, (std::vector<std::string>{".2", ".3", ".3.2", ".3.10", ".10"}));
    std::vector<std::string> walked;
    std::string at = kModule;
    // The bound of 10 stops a walk that repeats or turns back, so the test cannot hang.
    for (std::string next; walked.size() < 10 && mib.GetNextOid(at, next, 2); at = next)
        walked.push_back(next.substr(kModule.size()));
    EXPECT_EQ(walked, (std::vector<std::string>{".2", ".3.2", ".3.10", ".10"}));
}

// A module of many scalars, defined out of order and with gaps: from any OID the next one is the
// smallest object after it.
TEST_F(MibTest, NextOidOfALargeModule) {
    // Defines 200 scalars with arcs 600, 597, and so on down to 3, all multiples of 3, from the
    // largest down.
    std::string text =
        "M DEFINITIONS ::= BEGIN\nIMPORTS x;\n"
        "root MODULE-IDENTITY ::= { enterprises 500 1 12 3 }\n";
    std::vector<std::uint32_t> arcs;
    // k is unsigned. After k = 3 it becomes 0, fails the condition and never wraps.
    for (std::uint32_t k = 600; k >= 3; k -= 3) {
        arcs.push_back(k);
        text += "o" + std::to_string(k) +
                " OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current "
                "DESCRIPTION \"\" ::= { root " +
                std::to_string(k) + " }\n";
    }
    text += "END\n";
    Mib mib(kModule);
    ASSERT_TRUE(mib.LoadText(text));
    std::sort(arcs.begin(), arcs.end());
    // Each from-OID ends in the instance arc .0, and the expected next is the first arc strictly
    // greater. From 3 (.3.0, an instance of o3) the next is .6, from 4 it is also .6, and from 600
    // and 601 there is none.
    for (std::uint32_t from = 0; from <= 601; ++from) {
        std::string next;
        const auto after = std::upper_bound(arcs.begin(), arcs.end(), from);
        // 600 words are more than the 200 one-word scalars need, so no object is passed for lack
        // of data.
        const bool ok = mib.GetNextOid(kModule + "." + std::to_string(from) + ".0", next, 600);
        ASSERT_EQ(ok, after != arcs.end()) << from;
        if (ok) {
            EXPECT_EQ(next, kModule + "." + std::to_string(*after)) << from;
        }
    }
}

// The objects at the top of a module lie in the block one after the other, in the order of
// their arcs, as the members of a group do: each shape answers each object its own words, by Get,
// by GetNext from the object before it, and by a walk of the module. A table's rows fill the rest
// of the block, so a shape with anything after a table is refused whole, with a line naming the
// file and the objects.
TEST_F(MibTest, EveryShapeOfModuleReadsItsOwnWordsOrIsRefused) {
    // Writes a one-line scalar. Its syntax defaults to INTEGER, which takes one word; Integer32
    // takes two, as the shapes below show.
    const auto scalar = [](const std::string& name, const std::string& parent, int arc,
                           const char* syntax = "INTEGER") {
        return name + " OBJECT-TYPE SYNTAX " + syntax +
               " MAX-ACCESS read-only STATUS current DESCRIPTION \"\" ::= { " + parent + " " +
               std::to_string(arc) + " }\n";
    };
    // A not-accessible object at the root whose syntax is the given sequence type, as a group is
    // written.
    const auto entry = [](const std::string& name, const std::string& type, int arc) {
        return name + " OBJECT-TYPE SYNTAX " + type +
               " MAX-ACCESS not-accessible STATUS current DESCRIPTION \"\" ::= { root " +
               std::to_string(arc) + " }\n";
    };
    // A table of two INTEGER columns x and y (named with the table's name after them).
    const auto table = [](const std::string& name, const std::string& parent, int arc) {
        const std::string type = "T" + name;
        const std::string row = name + "E";
        std::string text =
            name + " OBJECT-TYPE SYNTAX SEQUENCE OF " + type +
            " MAX-ACCESS not-accessible STATUS current DESCRIPTION \"\" ::= { " + parent + " " +
            std::to_string(arc) + " }\n" + row + " OBJECT-TYPE SYNTAX " + type +
            " MAX-ACCESS not-accessible STATUS current DESCRIPTION \"\" ::= { " + name + " 1 }\n" +
            type + " ::= SEQUENCE { x" + name + " INTEGER, y" + name + " INTEGER }\n";
        for (int column = 1; column <= 2; ++column)
            text += std::string(column == 1 ? "x" : "y") + name +
                    " OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current "
                    "DESCRIPTION \"\" ::= { " +
                    row + " " + std::to_string(column) + " }\n";
        return text;
    };
    std::string ten;
    for (int k = 1; k <= 10; ++k)
        ten += scalar("o" + std::to_string(k), "root", k);
    struct Shape {
        const char* name;
        std::string objects;
        std::vector<std::uint16_t> block;
        // The module's instances (OID after the module's) and their values, in walk order; for
        // a refused shape, the instances it would have.
        std::vector<std::pair<std::string, std::string>> read;
        // Why the shape is refused; null: it is laid out.
        const char* refusal = nullptr;
    };
    // In the gaps case, sorting by arc puts b (arc 2, two words) in words 0 and 1, giving 5 + 1 ×
    // 65536 = 65541. a (arc 7) takes word 2, which reads 7, and c (arc 30) takes word 3, which
    // reads 6. The definition order a, b, c plays no part.
    const Shape shapes[] = {
        {"one scalar at the top", scalar("o1", "root", 1), {101}, {{".1", "101"}}},
        {"ten scalars at the top",
         ten,
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
         {{".1", "101"},
          {".2", "102"},
          {".3", "103"},
          {".4", "104"},
          {".5", "105"},
          {".6", "106"},
          {".7", "107"},
          {".8", "108"},
          {".9", "109"},
          {".10", "110"}}},
        {"scalars with gaps in their arcs and a two-word one",
         scalar("a", "root", 7) + scalar("b", "root", 2, "Integer32") + scalar("c", "root", 30),
         {5, 1, 7, 6},
         {{".2", "65541"}, {".7", "7"}, {".30", "6"}}},
        {"a group",
         entry("g", "G", 1) + "G ::= SEQUENCE { x INTEGER, y Integer32, z INTEGER }\n" +
             scalar("x", "g", 1) + scalar("y", "g", 2, "Integer32") + scalar("z", "g", 3),
         {101, 102, 0, 104},
         {{".1.1", "101"}, {".1.2", "102"}, {".1.3", "104"}}},
        {"a table",
         table("t", "root", 1),
         {101, 102, 103, 104},
         {{".1.1.1.1", "101"}, {".1.1.1.2", "103"}, {".1.1.2.1", "102"}, {".1.1.2.2", "104"}}},
        {"a scalar then a table",
         scalar("s", "root", 1) + table("t", "root", 2),
         {101, 102, 103, 104, 105},
         {{".1", "101"},
          {".2.1.1.1", "102"},
          {".2.1.1.2", "104"},
          {".2.1.2.1", "103"},
          {".2.1.2.2", "105"}}},
        {"scalars around a group",
         scalar("s", "root", 1) + entry("g", "G", 2) + "G ::= SEQUENCE { x INTEGER, y INTEGER }\n" +
             scalar("x", "g", 1) + scalar("y", "g", 2) + scalar("u", "root", 3),
         {101, 102, 103, 104},
         {{".1", "101"}, {".2.1", "102"}, {".2.2", "103"}, {".3", "104"}}},
        {"a group ending in a table",
         entry("g", "G", 1) + "G ::= SEQUENCE { a INTEGER, t Tt }\n" + scalar("a", "g", 1) +
             table("t", "g", 2),
         {101, 102, 103},
         {{".1.1", "101"}, {".1.2.1.1.1", "102"}, {".1.2.1.2.1", "103"}}},
        {"a table then a scalar",
         table("t", "root", 1) + scalar("s", "root", 2),
         {101, 102, 103, 104},
         {{".1.1.1.1", "101"},
          {".1.1.1.2", "103"},
          {".1.1.2.1", "102"},
          {".1.1.2.2", "104"},
          {".2", "101"}},
         "a tabela t ocupa o resto do bloco, e s vem depois dela"},
        {"a table then a group",
         table("t", "root", 1) + entry("g", "G", 2) + "G ::= SEQUENCE { a INTEGER }\n" +
             scalar("a", "g", 1),
         {101, 102},
         {{".1.1.1.1", "101"}, {".1.1.2.1", "102"}, {".2.1", "101"}},
         "a tabela t ocupa o resto do bloco, e a vem depois dela"},
        {"two tables",
         table("t", "root", 1) + table("u", "root", 2),
         {101, 102},
         {{".1.1.1.1", "101"}, {".2.1.1.1", "101"}},
         "a tabela t ocupa o resto do bloco, e u vem depois dela"},
        {"a group with a table before its last member",
         entry("g", "G", 1) + "G ::= SEQUENCE { t Tt, z INTEGER }\n" + table("t", "g", 1) +
             scalar("z", "g", 2),
         {101, 102},
         {{".1.1.1.1.1", "101"}, {".1.2", "101"}},
         "a tabela t ocupa o resto do bloco, e z vem depois dela"},
        {"a group ending in a table, then a scalar",
         entry("g", "G", 1) + "G ::= SEQUENCE { a INTEGER, t Tt }\n" + scalar("a", "g", 1) +
             table("t", "g", 2) + scalar("s", "root", 2),
         {101, 102, 103},
         {{".1.1", "101"}, {".1.2.1.1.1", "102"}, {".2", "102"}},
         "a tabela t ocupa o resto do bloco, e s vem depois dela"},
    };
    DebugCapture log;
    // Each shape gets its own module, 12.20 onwards, so the cache never serves one shape's layout
    // for another.
    std::uint16_t blockNumber = 20;
    for (const Shape& shape : shapes) {
        const std::string module = "iso.3.6.1.4.1.500.1.12." + std::to_string(blockNumber);
        WriteFile(dir.Dir() + module + ".mib",
                  "M DEFINITIONS ::= BEGIN\nIMPORTS x;\nroot MODULE-IDENTITY ::= { enterprises "
                  "500 1 12 " +
                      std::to_string(blockNumber++) + " }\n" + shape.objects + "END\n");
        // The cache has listed the directory already: the new file is looked at a second later.
        host.clockMs += 1000;
        // For a refused shape, each instance must give noSuchName and the walk must find nothing
        // at all.
        const bool laidOut = shape.refusal == nullptr;
        for (const auto& [rest, value] : shape.read) {
            EXPECT_EQ(Run<GetRequest>(0, {{module + rest, {}}}, shape.block),
                      laidOut ? SnmpPdu::kNoError : SnmpPdu::kNoSuchName)
                << shape.name << rest;
            if (laidOut) {
                EXPECT_EQ(host.values, std::vector<std::string>{value}) << shape.name << rest;
            }
        }
        std::vector<std::pair<std::string, std::string>> walked;
        std::string at = module;
        // The walk goes on while a single name comes back inside the module. The dot in the prefix
        // keeps 12.20 from matching an OID under 12.200, and the size bound stops a walk that
        // would go round.
        while (walked.size() <= shape.read.size() &&
               Run<GetNextRequest>(1, {{at, {}}}, shape.block) == SnmpPdu::kNoError &&
               host.names.size() == 1 &&
               host.names[0].compare(0, module.size() + 1, module + ".") == 0) {
            at = host.names[0];
            walked.emplace_back(at.substr(module.size()), host.values[0]);
        }
        // A refused module is passed whole, so its walk's first step already leaves it.
        EXPECT_EQ(walked, laidOut ? shape.read : decltype(walked){}) << shape.name;
        // Loading the file directly must give the same verdict the cache gave, and Refusal() is
        // empty for a module that is laid out.
        Mib mib(module);
        EXPECT_EQ(mib.Load(dir.Dir()), laidOut) << shape.name;
        EXPECT_EQ(mib.Refusal(), laidOut ? "" : shape.refusal) << shape.name;
        // The log line names the module's file. For a refused shape the reason follows in
        // parentheses; a shape that is laid out logs no such line.
        const std::string line = "SNMP: módulo " + Mib::FileName(dir.Dir(), module) + " recusado";
        EXPECT_EQ(log.Contains(laidOut ? line : line + " (" + shape.refusal + ")"), !laidOut)
            << shape.name;
    }
}

TEST_F(MibTest, GetAnswersEveryKindOfField) {
    // All six fields lie in one block, so one read of 12.3 answers them all.
    EXPECT_EQ(Run<GetRequest>(0,
                              {{kModule + ".1.1.0", {}},
                               {kModule + ".1.2.0", {}},
                               {kModule + ".1.3.0", {}},
                               {kModule + ".1.4.0", {}},
                               {kModule + ".1.5.1.1.2", {}},
                               {kModule + ".1.5.1.2.2", {}}},
                              TypicalBlock()),
              SnmpPdu::kNoError);
    // Limit's two words read as -2, and row 2's userName "cdefgh" comes back cut to "cde".
    EXPECT_EQ(host.reads, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{12, 3}}));
    // userName has 4 words: at most 3 characters.
    EXPECT_EQ(host.values, (std::vector<std::string>{"161", "-2", "abc", "3", "2", "cde"}));
}

TEST_F(MibTest, GetErrors) {
    struct Case {
        const char* name;
        std::string oid;
        std::vector<std::uint16_t> block;
        std::int32_t status;
    };
    // 10 words hold port, limit and the first words of name, but not mode at word 23.
    const std::vector<std::uint16_t> shortBlock(10, 0);
    // Row 3 lies past TypicalBlock's two rows and has a status of its own. A scalar past a short
    // block gives noSuchName instead.
    const Case cases[] = {
        {"row beyond the data", kModule + ".1.5.1.1.3", TypicalBlock(), SnmpPdu::kRowBeyondData},
        {"scalar beyond the data", kModule + ".1.4.0", shortBlock, SnmpPdu::kNoSuchName},
        {"unknown object", kModule + ".1.9.0", TypicalBlock(), SnmpPdu::kNoSuchName},
        {"no module for the block", "iso.3.6.1.4.1.500.1.12.4.1.1.0", TypicalBlock(),
         SnmpPdu::kNoSuchName},
        {"no block in the OID", "iso.3.6.1.4.1.500.1.12", TypicalBlock(), SnmpPdu::kNoSuchName},
        {"block number beyond 16 bits", "iso.3.6.1.4.1.500.1.12.65536.1.1.0", TypicalBlock(),
         SnmpPdu::kNoSuchName},
    };
    for (const Case& c : cases) {
        host.responses = 0;
        EXPECT_EQ(Run<GetRequest>(0, {{c.oid, {}}}, c.block), c.status) << c.name;
        // Every failure still sends exactly one response.
        EXPECT_EQ(host.responses, 1) << c.name;
    }
}

TEST_F(MibTest, ReadAnswersTheProcessDoesNotTake) {
    auto m = Request(0, {{kModule + ".1.1.0", {}}});
    {
        GetRequest p(host, std::move(m), true);
        ASSERT_EQ(p.Start(), SnmpProcess::kWaiting);
        const std::uint16_t w[] = {5};
        // An answer for block 12.4 is not for this process, so the offer is refused and nothing is
        // sent.
        EXPECT_FALSE(p.OfferReadAnswer(12, 4, w, 1, 1));  // another block
        EXPECT_EQ(host.responses, 0);
        // Answer status 3 with no words marks the block unknown. The process takes it and answers
        // noSuchName.
        EXPECT_TRUE(p.OfferReadAnswer(12, 3, nullptr, 0, 3));  // unknown block
        EXPECT_EQ(host.lastStatus, SnmpPdu::kNoSuchName);
        // Once the process has answered, further offers are refused.
        EXPECT_FALSE(p.OfferReadAnswer(12, 3, w, 1, 1));  // answered already
    }
    // Leaving the scope does not send a second response.
    EXPECT_EQ(host.responses, 1);
    // A process deleted before it answered sends genErr.
    {
        // This process is destroyed while still waiting, so it sends genErr then, which brings the
        // count to 2.
        GetRequest p(host, Request(0, {{kModule + ".1.1.0", {}}}), true);
        ASSERT_EQ(p.Start(), SnmpProcess::kWaiting);
    }
    EXPECT_EQ(host.responses, 2);
    EXPECT_EQ(host.lastStatus, SnmpPdu::kGenErr);
    // A read that cannot be sent.
    host.canSend = false;
    GetRequest p(host, Request(0, {{kModule + ".1.1.0", {}}}), true);
    // With reads failing to go out, Start finishes at once with genErr and never waits.
    EXPECT_EQ(p.Start(), SnmpProcess::kFinished);
    EXPECT_EQ(host.lastStatus, SnmpPdu::kGenErr);
}

TEST_F(MibTest, GetNextWalksTheModule) {
    // The start is a prefix of every module OID, so its next is the first instance of the first
    // module.
    std::string at = "iso.3.6.1.4.1.500.1";  // a walk of the whole enterprise subtree
    std::vector<std::string> walked;
    for (int i = 0; i < 20; ++i) {
        host.names.clear();
        if (Run<GetNextRequest>(1, {{at, {}}}, TypicalBlock()) != SnmpPdu::kNoError) break;
        ASSERT_EQ(host.names.size(), 1u);
        at = host.names[0];
        // Module OIDs are shortened to the part after the module; agent OIDs stay whole.
        const bool inModule = at.compare(0, kModule.size(), kModule) == 0;
        walked.push_back((inModule ? at.substr(kModule.size()) : at) + "=" + host.values[0]);
    }
    // The module, then in numeric order the agent's own objects; after them, noSuchName.
    EXPECT_EQ(walked,
              (std::vector<std::string>{".1.1=161", ".1.2=-2", ".1.3=abc", ".1.4=3", ".1.5.1.1.1=1",
                                        ".1.5.1.1.2=2", ".1.5.1.2.1=ab", ".1.5.1.2.2=cde",
                                        std::string(SnmpClient::kTrapPortOid) + "=162",
                                        std::string(SnmpClient::kValue3Oid) + "=0"}));
    // The step after kValue3Oid found nothing, and LocalGet's noSuchName ended the loop.
    EXPECT_EQ(host.lastStatus, SnmpPdu::kNoSuchName);
    // From an OID after every 12.x module, the next object is still the agent's trap port.
    EXPECT_EQ(Run<GetNextRequest>(1, {{"iso.3.6.1.4.1.500.1.13", {}}}, TypicalBlock()),
              SnmpPdu::kNoError);
    EXPECT_EQ(host.names, std::vector<std::string>{SnmpClient::kTrapPortOid});
    // Scalars beyond a short block's data, and a table without rows, are passed.
    std::vector<std::uint16_t> shortBlock(3, 0);
    // With 3 words, limit (words 1 and 2) still has data, so it follows port.
    EXPECT_EQ(Run<GetNextRequest>(1, {{kModule + ".1.1", {}}}, shortBlock), SnmpPdu::kNoError);
    EXPECT_EQ(host.names, std::vector<std::string>{kModule + ".1.2"});
    // Name and mode lie past the 3 words and the table has no rows, so the walk goes straight to
    // the agent's objects.
    EXPECT_EQ(Run<GetNextRequest>(1, {{kModule + ".1.2", {}}}, shortBlock), SnmpPdu::kNoError);
    EXPECT_EQ(host.names, std::vector<std::string>{SnmpClient::kTrapPortOid});
}

// At the end of a module a walk goes on to the next module in numeric order (12.3 before 12.10),
// which is another block read; modules are passed when they do not load or their block is
// refused.
TEST_F(MibTest, GetNextGoesOnToTheNextModule) {
    std::string other = Fixture();
    // The 22 characters replaced are "enterprises 500 1 12 3", which gives the copy the OID of
    // block 12.10.
    other.replace(other.find("enterprises 500 1 12 3"), 22, "enterprises 500 1 12 10");
    WriteFile(dir.Dir() + "iso.3.6.1.4.1.500.1.12.10.mib", other);
    // 12.5 keeps the fixture's text. Its block is read below and answered as refused.
    WriteFile(dir.Dir() + "iso.3.6.1.4.1.500.1.12.4.mib", "not a module");
    WriteFile(dir.Dir() + "iso.3.6.1.4.1.500.1.12.5.mib", Fixture());
    const std::vector<std::uint16_t> block = TypicalBlock();
    // Starting from 12.3's last instance forces the walk to leave the module.
    auto m = Request(1, {{kModule + ".1.5.1.2.2", {}}});
    GetNextRequest p(host, std::move(m), true);
    ASSERT_EQ(p.Start(), SnmpProcess::kWaiting);
    EXPECT_TRUE(
        p.OfferReadAnswer(12, 3, block.data(), static_cast<std::uint16_t>(block.size()), 1));
    // No instance follows in 12.3, so the process asks for the next module's block instead of
    // answering.
    EXPECT_FALSE(p.Answered());
    // 12.4 does not load: 12.5 is read next.
    EXPECT_TRUE(p.OfferReadAnswer(12, 5, nullptr, 0, 3));  // refused: the next one
    // 12.4 was passed without a read because its file does not parse. Status 3 on 12.5 sends the
    // process on to 12.10.
    EXPECT_FALSE(p.Answered());
    // 12.10 comes after 12.5 by number, though "10" sorts before "3" as text. Its data answers the
    // walk with its first instance.
    EXPECT_TRUE(
        p.OfferReadAnswer(12, 10, block.data(), static_cast<std::uint16_t>(block.size()), 1));
    ASSERT_TRUE(p.Answered());
    EXPECT_EQ(host.lastStatus, SnmpPdu::kNoError);
    EXPECT_EQ(host.names, (std::vector<std::string>{"iso.3.6.1.4.1.500.1.12.10.1.1"}));
    // 12.4 was never asked for, and 12.10 is reached last.
    EXPECT_EQ(host.reads,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{12, 3}, {12, 5}, {12, 10}}));
}

// One request naming objects of two blocks and the system group: every binding is answered for
// its own OID, both blocks read at the same time; an error names its binding by its index and
// leaves the bindings as they were sent.
TEST_F(MibTest, EveryBindingIsAnsweredForItsOwnObject) {
    std::string other = Fixture();
    other.replace(other.find("enterprises 500 1 12 3"), 22, "enterprises 500 1 12 10");
    WriteFile(dir.Dir() + "iso.3.6.1.4.1.500.1.12.10.mib", other);
    const std::string ten = "iso.3.6.1.4.1.500.1.12.10";
    std::vector<std::uint16_t> tenBlock = TypicalBlock();
    // Port 1010 tells 12.10's answers apart from 12.3's.
    tenBlock[0] = 1010;
    const auto run = [&](std::uint32_t type, const std::vector<std::string>& oids) {
        std::vector<Binding> bindings;
        for (const std::string& o : oids)
            bindings.push_back({o, {}});
        host.reads.clear();
        host.responses = 0;
        std::unique_ptr<SnmpProcess> made;
        if (type == SnmpPdu::kGetNextRequest)
            made = std::make_unique<GetNextRequest>(host, Request(type, bindings), true);
        else
            made = std::make_unique<GetRequest>(host, Request(type, bindings), true);
        SnmpProcess& p = *made;
        if (p.Start() == SnmpProcess::kWaiting) {
            // The list is copied before any answer, so the check below shows that both blocks were
            // asked for at once.
            const auto asked = host.reads;  // all at once, before any answer
            for (const auto& [app, block] : asked) {
                // Block 10 gets the changed words; any other block gets TypicalBlock.
                const std::vector<std::uint16_t>& data = block == 10 ? tenBlock : TypicalBlock();
                p.OfferReadAnswer(app, block, data.data(), static_cast<std::uint16_t>(data.size()),
                                  1);
            }
        }
        EXPECT_TRUE(p.Answered());
        return host.lastStatus;
    };
    using Reads = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    EXPECT_EQ(run(SnmpPdu::kGetRequest, {kModule + ".1.1.0", SnmpProcess::kSysDescr, ten + ".1.1.0",
                                         kModule + ".1.5.1.2.1"}),
              SnmpPdu::kNoError);
    // Values come in binding order: 12.3's port, the system description, 12.10's port, then row
    // 1's userName "ab".
    EXPECT_EQ(host.values,
              (std::vector<std::string>{"161", SnmpProcess::kSysDescrText, "1010", "ab"}));
    // There is one read per block, in the order their bindings come.
    EXPECT_EQ(host.reads, (Reads{{12, 3}, {12, 10}}));
    EXPECT_EQ(run(SnmpPdu::kGetNextRequest,
                  {ten + ".1.1", "iso.3.6.1.2.1", kModule + ".1.4", kModule + ".1.1"}),
              SnmpPdu::kNoError);
    // GetNext from 12.10's .1.1 gives its .1.2 (-2). From iso.3.6.1.2.1 it gives the system
    // description, and from .1.4 the first table instance, row 1's userId (1).
    EXPECT_EQ(host.names, (std::vector<std::string>{ten + ".1.2", SnmpProcess::kSysDescr,
                                                    kModule + ".1.5.1.1.1", kModule + ".1.2"}));
    EXPECT_EQ(host.values, (std::vector<std::string>{"-2", SnmpProcess::kSysDescrText, "1", "-2"}));
    // All four bindings share a single response.
    EXPECT_EQ(host.responses, 1);

    // The first failing binding in message order sets both the status and the index. In "the
    // system group's .2", binding 2 gives genErr and binding 3's noSuchName never counts; "first
    // of two errors" shows the same rule with the order turned.
    const struct {
        const char* name;
        std::uint32_t type;
        std::vector<std::string> oids;
        std::int32_t status;
        std::int32_t index;
    } errors[] = {
        {"unknown object of a block",
         SnmpPdu::kGetRequest,
         {kModule + ".1.1.0", ten + ".1.9.0", SnmpProcess::kSysDescr},
         SnmpPdu::kNoSuchName,
         2},
        {"no module",
         SnmpPdu::kGetRequest,
         {SnmpProcess::kSysDescr, "iso.3.6.1.4.1.500.1.12.4.1.1.0"},
         SnmpPdu::kNoSuchName,
         2},
        {"the system group's .2",
         SnmpPdu::kGetRequest,
         {ten + ".1.1.0", "iso.3.6.1.2.1.1.2", kModule + ".1.9.0"},
         SnmpPdu::kGenErr,
         2},
        {"first of two errors",
         SnmpPdu::kGetRequest,
         {kModule + ".1.9.0", "iso.3.6.1.2.1.1.2"},
         SnmpPdu::kNoSuchName,
         1},
        {"past the last object",
         SnmpPdu::kGetNextRequest,
         {kModule + ".1.1", SnmpClient::kValue3Oid},
         SnmpPdu::kNoSuchName,
         2},
    };
    // Every error leaves the names as sent and gives no values.
    for (const auto& e : errors) {
        EXPECT_EQ(run(e.type, e.oids), e.status) << e.name;
        EXPECT_EQ(host.lastIndex, e.index) << e.name;
        EXPECT_EQ(host.names, e.oids) << e.name;
        EXPECT_EQ(host.values, std::vector<std::string>(e.oids.size(), "<null>")) << e.name;
    }
}

// A module is parsed once and kept until its file changes; its file is looked at no more than
// once a second.
TEST_F(MibTest, ModulesAreReadOnceUntilTheirFileChanges) {
    // The same Get is made each time.
    const auto get = [&] { return Run<GetRequest>(0, {{kModule + ".1.1.0", {}}}, TypicalBlock()); };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get(), SnmpPdu::kNoError);
    // Three Gets cause one parse.
    EXPECT_EQ(host.mibs.Loads(), 1u);
    // Another text: the object .1.1 is gone.
    std::string text = Fixture();
    // The 12 characters replaced are "{ config 1 }". Port moves to arc 9, so .1.1.0 no longer
    // exists.
    text.replace(text.find("{ config 1 }"), 12, "{ config 9 }");
    const std::string file = dir.Dir() + kModule + ".mib";
    WriteFile(file, text);
    // The file time is pushed 2 s ahead so that it differs from the old one even if both writes
    // fall in the same tick of the file system's clock.
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    // Within the second of the last look, the module kept is answered.
    host.clockMs += 999;
    // The last look was at 0, and 999 ms later the file is not looked at, so the module kept
    // answers.
    EXPECT_EQ(get(), SnmpPdu::kNoError);
    EXPECT_EQ(host.mibs.Loads(), 1u);
    // At 1000 ms the file is looked at again, the new text is parsed, and the Get finds nothing at
    // .1.1.
    host.clockMs += 1;
    EXPECT_EQ(get(), SnmpPdu::kNoSuchName);
    EXPECT_EQ(host.mibs.Loads(), 2u);
    // A file that does not parse is remembered as such until it changes too.
    WriteFile(file, "not a module");
    // The time moves 4 s ahead, past the 2 s given before, so it differs again.
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::seconds(4));
    host.clockMs += 1000;
    EXPECT_EQ(get(), SnmpPdu::kNoSuchName);
    host.clockMs += 1000;
    // A look a second later sees the same file time and does not parse again, giving three loads
    // in all.
    EXPECT_EQ(get(), SnmpPdu::kNoSuchName);
    EXPECT_EQ(host.mibs.Loads(), 3u);
}

// Modules and missing files are kept in tables of their own, each bounded: requests for files
// that do not exist never grow the cache past its bound and never push a module out.
TEST_F(MibTest, TheCacheOfModulesAndMissesIsBounded) {
    std::uint32_t now = 0;
    // This cache keeps at most 3 modules and 4 missing files, and looks again after 1000 ms of its
    // own clock.
    MibCache cache(MibCache::Settings{1000, 3, 4, [&now] { return now; }});
    for (int b = 10; b < 15; ++b) {
        std::string text = Fixture();
        // Each copy gets the OID of its own block, 12.10 to 12.14.
        text.replace(text.find("enterprises 500 1 12 3"), 22,
                     "enterprises 500 1 12 " + std::to_string(b));
        WriteFile(dir.Dir() + "iso.3.6.1.4.1.500.1.12." + std::to_string(b) + ".mib", text);
    }
    for (int b = 10; b < 15; ++b)
        EXPECT_NE(cache.BlockModule(dir.Dir(), 12, static_cast<std::uint16_t>(b)), nullptr) << b;
    // Five modules were loaded one at a time, and only the last three are kept.
    EXPECT_EQ(cache.ModulesKept(), 3u);
    EXPECT_EQ(cache.Loads(), 5u);
    // The ones used last are kept: no read.
    EXPECT_NE(cache.BlockModule(dir.Dir(), 12, 14), nullptr);
    // 12.14 is among those used last, so it is answered without a parse.
    EXPECT_EQ(cache.Loads(), 5u);
    // Blocks without a module: the directory's listing answers, nothing is kept.
    for (std::uint16_t b = 100; b < 1100; ++b)
        EXPECT_EQ(cache.BlockModule(dir.Dir(), 7, b), nullptr);
    // These 1000 blocks of application 7 have no file, which the directory listing shows, so none
    // of them is kept as a miss.
    EXPECT_EQ(cache.MissesKept(), 0u);
    // Missing modules by name (as trap modules are asked for): at most the bound.
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(cache.Module(dir.Dir(), "iso.3.6.1.4.1.500.2.7." + std::to_string(n)), nullptr);
    // Misses asked for by name are kept, but never more than 4, and they leave the modules as they
    // were.
    EXPECT_EQ(cache.MissesKept(), 4u);
    EXPECT_EQ(cache.ModulesKept(), 3u);
    EXPECT_NE(cache.BlockModule(dir.Dir(), 12, 14), nullptr);
    EXPECT_EQ(cache.Loads(), 5u);
    // A module file that appears is found once the directory is looked at again.
    std::string text = Fixture();
    text.replace(text.find("enterprises 500 1 12 3"), 22, "enterprises 500 1 7 100");
    WriteFile(dir.Dir() + "iso.3.6.1.4.1.500.1.7.100.mib", text);
    // The listing was taken at time 0, so the new file is not seen yet.
    EXPECT_EQ(cache.BlockModule(dir.Dir(), 7, 100), nullptr);
    now += 1000;
    // 1000 ms later the directory is listed again and the module is found.
    EXPECT_NE(cache.BlockModule(dir.Dir(), 7, 100), nullptr);
}

// A group of 1,000 members (as many as a module may have objects, less its own) answers each
// member its own word.
TEST_F(MibTest, AGroupOfAThousandMembersAnswersEveryMember) {
    // Members m1 to m1000 take one word each, and word k - 1 holds 10000 + k.
    constexpr int kMembers = 1000;
    std::string text =
        "M DEFINITIONS ::= BEGIN\nIMPORTS x;\nroot MODULE-IDENTITY ::= { enterprises 500 1 12 3 }\n"
        "g OBJECT-TYPE SYNTAX G MAX-ACCESS not-accessible STATUS current DESCRIPTION \"\" "
        "::= { root 1 }\nG ::= SEQUENCE {";
    for (int k = 1; k <= kMembers; ++k)
        text += std::string(k == 1 ? " " : ", ") + "m" + std::to_string(k) + " INTEGER";
    text += " }\n";
    for (int k = 1; k <= kMembers; ++k)
        text += "m" + std::to_string(k) +
                " OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current DESCRIPTION "
                "\"\" ::= { g " +
                std::to_string(k) + " }\n";
    text += "END\n";
    WriteFile(dir.Dir() + kModule + ".mib", text);
    std::vector<std::uint16_t> block;
    for (int k = 1; k <= kMembers; ++k)
        block.push_back(static_cast<std::uint16_t>(10000 + k));
    // Checks the first, second, a middle and the last two members.
    for (int k : {1, 2, 500, 999, 1000}) {
        const std::string oid = kModule + ".1." + std::to_string(k);
        EXPECT_EQ(Run<GetRequest>(0, {{oid, {}}}, block), SnmpPdu::kNoError) << k;
        EXPECT_EQ(host.values, std::vector<std::string>{std::to_string(10000 + k)}) << k;
    }
    std::string at = kModule;
    int walked = 0;
    // The walk stops where the next name leaves the module. The bound ends it one step past the
    // members if it would go on.
    while (walked <= kMembers && Run<GetNextRequest>(1, {{at, {}}}, block) == SnmpPdu::kNoError &&
           host.names[0].compare(0, kModule.size() + 1, kModule + ".") == 0) {
        ++walked;
        at = host.names[0];
        ASSERT_EQ(at, kModule + ".1." + std::to_string(walked));
        ASSERT_EQ(host.values[0], std::to_string(10000 + walked));
    }
    // The walk visits every member exactly once.
    EXPECT_EQ(walked, kMembers);
}

TEST_F(MibTest, SetAppliesValuesWithinTheirRules) {
    // These helpers make value setters for a binding.
    auto integer = [](std::int32_t v) { return [v](SnmpObjectSyntax& s) { s.SetInteger(v); }; };
    auto text = [](const std::string& t) {
        return [t](SnmpObjectSyntax& s) { s.SetString(t.c_str()); };
    };
    struct Case {
        const char* name;
        std::string oid;
        std::function<void(SnmpObjectSyntax&)> value;
        std::int32_t status;
    };
    // The cases show the fixture's rules. Port takes 0 to 65535, limit any 32-bit number, userId 1
    // to 100, and name up to 20 characters. A text that reads as a whole number is taken for an
    // integer field, and mode is read-only.
    const Case cases[] = {
        {"INTEGER 65535", kModule + ".1.1.0", integer(65535), SnmpPdu::kNoError},
        {"INTEGER 65536", kModule + ".1.1.0", integer(65536), SnmpPdu::kBadValue},
        {"INTEGER -1", kModule + ".1.1.0", integer(-1), SnmpPdu::kBadValue},
        {"Integer32 any", kModule + ".1.2.0", integer(-2147483647 - 1), SnmpPdu::kNoError},
        {"Integer32 range", kModule + ".1.5.1.1.1", integer(101), SnmpPdu::kBadValue},
        {"text of 20", kModule + ".1.3.0", text(std::string(20, 'x')), SnmpPdu::kNoError},
        {"text of 21", kModule + ".1.3.0", text(std::string(21, 'x')), SnmpPdu::kTooBig},
        {"text as integer", kModule + ".1.1.0", text("12"), SnmpPdu::kNoError},
        {"not a number", kModule + ".1.1.0", text("12x"), SnmpPdu::kBadValue},
        {"read-only", kModule + ".1.4.0", integer(3), SnmpPdu::kNoSuchName},
        {"NULL on a scalar", kModule + ".1.1.0", [](SnmpObjectSyntax& s) { s.SetNull(); },
         SnmpPdu::kBadValue},
    };
    for (const Case& c : cases) {
        host.writes.clear();
        EXPECT_EQ(Run<SetRequest>(3, {{c.oid, c.value}}, TypicalBlock()), c.status) << c.name;
        // A write goes out only when the Set succeeds; any error writes nothing.
        EXPECT_EQ(host.writes.size(), c.status == SnmpPdu::kNoError ? 1u : 0u) << c.name;
    }
    // 20 characters taken, at most 19 given back.
    Run<SetRequest>(3, {{kModule + ".1.3.0", text(std::string(20, 'y'))}}, TypicalBlock());
    // The words this Set wrote become the block of the Get that reads the name back.
    const std::vector<std::uint16_t> written = host.written;
    Run<GetRequest>(0, {{kModule + ".1.3.0", {}}}, written);
    EXPECT_EQ(host.values, std::vector<std::string>{std::string(19, 'y')});
}

TEST_F(MibTest, EnumerationRefusesOtherNumbers) {
    std::string text = Fixture();
    // The 21 characters replaced are "ACCESS      read-only", the first such text in the fixture.
    // The Set on .1.4.0 then reaches mode's enumeration {1, 3}.
    text.replace(text.find("ACCESS      read-only"), 21, "ACCESS      read-write");
    WriteFile(dir.Dir() + kModule + ".mib", text);
    const auto set = [this](std::int32_t v) {
        return Run<SetRequest>(
            3, {{kModule + ".1.4.0", [v](SnmpObjectSyntax& s) { s.SetInteger(v); }}},
            TypicalBlock());
    };
    EXPECT_EQ(set(1), SnmpPdu::kNoError);
    // 2 lies between the listed values but is not one of them.
    EXPECT_EQ(set(2), SnmpPdu::kBadValue);
    EXPECT_EQ(set(3), SnmpPdu::kNoError);
}

TEST_F(MibTest, SetOfARowBeyondTheBlockAppendsOneRow) {
    // Sets row 9 in a block that holds only two rows.
    Run<SetRequest>(3, {{kModule + ".1.5.1.2.9", [](SnmpObjectSyntax& s) { s.SetString("zz"); }}},
                    TypicalBlock());
    ASSERT_EQ(host.lastStatus, SnmpPdu::kNoError);
    std::vector<std::uint16_t> expected = TypicalBlock();
    // One row of 6 words is appended, taking the block from 36 to 42 words, rather than a row
    // being placed at position 9. Its userName lands at 36 + 2 = 38, and its userId stays 0.
    expected.resize(24 + 18, 0);
    expected[24 + 12 + 2] = 'z' | ('z' << 8);
    EXPECT_EQ(host.written, expected);
}

TEST_F(MibTest, ColumnsOfOneNewRowInOneSetShareTheAppendedRow) {
    // Both columns name row 9 and land in the same new row: userId 9 at word 36 and "zz" at 38,
    // still 42 words in all.
    Run<SetRequest>(3,
                    {{kModule + ".1.5.1.1.9", [](SnmpObjectSyntax& s) { s.SetInteger(9); }},
                     {kModule + ".1.5.1.2.9", [](SnmpObjectSyntax& s) { s.SetString("zz"); }}},
                    TypicalBlock());
    ASSERT_EQ(host.lastStatus, SnmpPdu::kNoError);
    std::vector<std::uint16_t> expected = TypicalBlock();
    expected.resize(24 + 18, 0);
    expected[24 + 12] = 9;
    expected[24 + 12 + 2] = 'z' | ('z' << 8);
    EXPECT_EQ(host.written, expected);
}

TEST_F(MibTest, NullDeletesATableRowAndTheRestMoveUp) {
    // NULL on row 1's userId removes that row's 6 words, 24 to 29. Row 2 moves up to word 24, and
    // the block written is 30 words.
    Run<SetRequest>(3, {{kModule + ".1.5.1.1.1", [](SnmpObjectSyntax& s) { s.SetNull(); }}},
                    TypicalBlock());
    ASSERT_EQ(host.lastStatus, SnmpPdu::kNoError);
    std::vector<std::uint16_t> expected = TypicalBlock();
    expected.erase(expected.begin() + 24, expected.begin() + 30);
    EXPECT_EQ(host.written, expected);
}

TEST_F(MibTest, FirstErrorOfASetWritesNothing) {
    // 70000 is past port's range, so the Set fails and writes neither binding, not even the valid
    // first one.
    Run<SetRequest>(3,
                    {{kModule + ".1.1.0", [](SnmpObjectSyntax& s) { s.SetInteger(5); }},
                     {kModule + ".1.1.0", [](SnmpObjectSyntax& s) { s.SetInteger(70000); }}},
                    TypicalBlock());
    EXPECT_EQ(host.lastStatus, SnmpPdu::kBadValue);
    EXPECT_TRUE(host.writes.empty());
}

TEST_F(MibTest, TrapBindingsComeFromTheEventsDataWords) {
    // The trap's enterprise module is named from the event's two numbers, and the fixture text is
    // loaded under that name.
    const std::string trapModule = SnmpTrap::EnterpriseOf(10204, 4);
    std::string text = Fixture();
    Mib mib(trapModule);
    ASSERT_TRUE(mib.LoadText(text));
    // port, limit, name (20 words: 39 characters at most), mode; the walk ends at the table,
    // which does not resolve.
    std::vector<std::uint16_t> data = TypicalBlock();
    // Only the 24 scalar words are kept, so the table has no rows.
    data.resize(24);
    // Name's words 3 to 22 are filled with 40 'q's, and the binding gives back 39 of them.
    for (int i = 3; i < 23; ++i)
        data[i] = 'q' | ('q' << 8);
    SnmpVarBindList list;
    mib.BuildTrapBindings(list, data.data(), static_cast<std::uint32_t>(data.size()));
    std::vector<std::string> got;
    for (std::uint32_t i = 1; i <= list.Count(); ++i) {
        const SnmpVarBind* b = list.AtMessagePosition(i);
        got.push_back(std::string(b->name.Text()).substr(trapModule.size()) + "=" +
                      (b->value.Text() != nullptr ? b->value.Octets() : "<null>"));
    }
    EXPECT_EQ(got, (std::vector<std::string>{".1.1=161", ".1.2=-2", ".1.3=" + std::string(39, 'q'),
                                             ".1.4=3"}));
    // A field beyond the event's data gives a binding without value.
    SnmpVarBindList shorter;
    // With 2 words, port has data but limit (words 1 and 2) and everything after it do not. Each
    // object still gets a binding, 4 in all.
    mib.BuildTrapBindings(shorter, data.data(), 2);
    ASSERT_EQ(shorter.Count(), 4u);
    EXPECT_STREQ(shorter.AtMessagePosition(1)->value.Text(), "161");
    EXPECT_EQ(shorter.AtMessagePosition(2)->value.Text(), nullptr);
    EXPECT_EQ(shorter.AtMessagePosition(4)->value.Text(), nullptr);
}

}  // namespace

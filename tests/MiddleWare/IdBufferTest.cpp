// Dynamic object ids.

#include <gtest/gtest.h>

#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/IdBuffer.h"
#include "support/DebugCapture.h"

namespace {

TEST(IdBuffer, HandsOutTheLowestFreeIdAndTakesItBack) {
    // The range 10300..10600 is inclusive. Alloc returns the lowest free id. Free answers 1 only
    // for an id currently handed out, and 0 for a second free or for an id outside the range, so
    // the freed 10301 is handed out again before 10303.
    IdBuffer ids(10300, 10600);
    EXPECT_EQ(ids.Alloc(), 10300);
    EXPECT_EQ(ids.Alloc(), 10301);
    EXPECT_EQ(ids.Alloc(), 10302);
    EXPECT_EQ(ids.Free(10301), 1);
    EXPECT_EQ(ids.Free(10301), 0);  // not in use any more
    EXPECT_EQ(ids.Free(9999), 0);
    EXPECT_EQ(ids.Alloc(), 10301);
    EXPECT_EQ(ids.Alloc(), 10303);
}

TEST(IdBuffer, FullRangeAnswersNone) {
    // 10300..10600 holds 301 ids, so the 302nd Alloc answers kNoId until an id such as the top
    // one, 10600, is freed.
    IdBuffer ids(10300, 10600);
    for (int i = 0; i < 301; ++i)
        ASSERT_EQ(ids.Alloc(), 10300 + i);
    EXPECT_EQ(ids.Alloc(), IdBuffer::kNoId);
    EXPECT_EQ(ids.Free(10600), 1);
    EXPECT_EQ(ids.Alloc(), 10600);
}

TEST(IdBuffer, GivesUpAfterPassingAThousandIdsInUse) {
    // With 1002 ids taken from the bottom of a 5000-id range, the next Alloc gives up and logs the
    // search-count message instead of scanning on to the thousands of free ids above.
    IdBuffer ids(1, 5000);
    for (int i = 0; i < 1002; ++i)
        ASSERT_EQ(ids.Alloc(), 1 + i);
    DebugCapture log;
    EXPECT_EQ(ids.Alloc(), IdBuffer::kNoId);
    EXPECT_TRUE(log.Contains("ContadorDeProcuraDeId excedido"));
}

TEST(IdBuffer, NeverHandsOutTheNoneId) {
    // Of the range 0xFFFE..0xFFFF, only 0xFFFE is ever handed out: the second Alloc answers kNoId,
    // and InUse counts just the one id.
    IdBuffer ids(0xFFFE, 0xFFFF);
    EXPECT_EQ(ids.Alloc(), 0xFFFE);
    EXPECT_EQ(ids.Alloc(), IdBuffer::kNoId);
    EXPECT_EQ(ids.InUse(), 1u);
}

TEST(ControleDeId, WorksOnThePublishedPoolOnly) {
    // The static AllocId and FreeId act only while a ControleDeId exists. Before the scoped pool
    // is built and after it is destroyed, both answer 0.
    EXPECT_EQ(ControleDeId::AllocId(), 0);
    EXPECT_EQ(ControleDeId::FreeId(10300), 0);
    {
        ControleDeId pool(10300, 10600);
        EXPECT_EQ(ControleDeId::AllocId(), 10300);
        EXPECT_EQ(ControleDeId::FreeId(10300), 1);
    }
    EXPECT_EQ(ControleDeId::AllocId(), 0);
}

}  // namespace

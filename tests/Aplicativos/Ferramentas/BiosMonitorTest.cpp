// The BIOS monitor answers reads of its three blocks and nothing else.

#include "Aplicativos/Ferramentas/BiosMonitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"

namespace {

TEST(BiosMonitor, AnswersReadsOfBlocksOneToThreeWithItsCounters) {
    MiddleWareWorld world;
    Router host("RTR:Geral");
    host.Start();
    BiosMonitor::ResetCounters();
    BiosMonitor monitor(10150, &host);
    auto box = Mensagens::CreateMailbox("asker", 0);
    Mensagens::SetAcceptance(*box, 0, {10999}, {});
    for (std::uint16_t bloco : {4, 1, 2, 3}) {
        const std::uint16_t read[] = {10150, bloco, 0, 0, 0};
        Mensagens::Send(nullptr, 10999, 10150, MSG_APLICACAO, Apl::APL_READ, read, 5);
    }
    const std::vector<std::vector<std::uint16_t>> expected = {
        {1, 10150, 1, 8, 0, 0, 0, 0},
        {1, 10150, 2, 7, 0, 0, 0},
        {1, 10150, 3, 7, 0, 0, 0},
    };
    for (const auto& e : expected) {
        const Mensagem* m = nullptr;
        ASSERT_GE(Mensagens::Receive(*box, m), 0);
        EXPECT_EQ(m->origin, 10150);
        EXPECT_EQ(m->kind, MSG_APLICACAO);
        EXPECT_EQ(m->code, 0x8004);
        EXPECT_EQ(std::vector<std::uint16_t>(m->Payload(), m->Payload() + m->words), e);
    }
    // Block 4 got no answer: nothing more is queued once the third answer is in.
    EXPECT_EQ(box->Pending(), 0u);
    Mensagens::DestroyMailbox(box);
}

}  // namespace

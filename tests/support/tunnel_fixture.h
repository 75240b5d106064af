// A tunnel scene built from the fixture archive, with the song put anywhere.
#pragma once

#include <memory>

#include "effects/effect_tunnel.h"
#include "support/scenes2_fixture.h"
#include "support/test_pc.h"

namespace scenes2 {

class TunnelTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        for (auto& [name, data] : tunnelEntries()) addEntry(name, data);
        addEntry("trckdata.bin", testpc::syncTrackBytes(std::vector<int32_t>(23, 128)));
        writeArchive();
        tunnel = std::make_unique<EffectTunnel>();
        tunnel->enter();
    }
    void TearDown() override {
        tunnel.reset();
        PcTest::TearDown();
    }
    void at(int order, int row) {
        SyncTrack* s = SyncTrack::instance();
        s->order = order;
        s->row = row;
    }

    std::unique_ptr<EffectTunnel> tunnel;
};

// The expected palette: the row at byte `start` of fixture strip `bank`, from
// entry `fromEntry` on.
inline void expectBankPalette(const Palette& p, int bank, int32_t start, int fromEntry = 0) {
    for (int i = fromEntry; i < 256; ++i) {
        ASSERT_EQ(p.bytes[3 * i], bankByte(bank, start + 3 * i + 2) >> 2) << "entry " << i;
        ASSERT_EQ(p.bytes[3 * i + 1], bankByte(bank, start + 3 * i + 1) >> 2) << "entry " << i;
        ASSERT_EQ(p.bytes[3 * i + 2], bankByte(bank, start + 3 * i) >> 2) << "entry " << i;
    }
}

}  // namespace scenes2

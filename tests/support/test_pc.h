// Test support: an emulated PC made current, a scratch directory to run in,
// and fixture archives written with the real archive writer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/archive_writer.h"
#include "assets/resource_pack.h"
#include "host/machine/machine.h"
#include "formats/pcx_writer.h"
#include "support/sync_track_bytes.h"
#include "sync/sync_track.h"

namespace testpc {

// A fresh machine, current for the test, in a scratch working directory
// (velmorak.dat is looked for in the current directory).  The archive and
// sync track singletons are dropped before and after, so every test loads
// its own fixture.
class PcTest : public ::testing::Test {
protected:
    explicit PcTest(host::MachineConfig config = {}) : config_(config) {}

    void SetUp() override {
        machine_ = std::make_unique<host::Machine>(config_);
        machine_->makeCurrent();
        ResourcePack::destroy();
        SyncTrack::reset();
        oldDir_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("velmorak-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        ResourcePack::destroy();
        SyncTrack::reset();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

    // Writes velmorak.dat in the scratch directory from the entries added so far.
    void writeArchive() {
        ASSERT_TRUE(archive_.write("velmorak.dat")) << archive_.error();
    }
    void addEntry(const std::string& name, std::vector<uint8_t> data) {
        ASSERT_TRUE(archive_.add(name, std::move(data))) << archive_.error();
    }
    // A picture given in the values the show sees after loading.
    void addPicture(const std::string& name, int width, int height, const std::vector<uint8_t>& shown,
                    const std::vector<uint8_t>& palette8 = std::vector<uint8_t>(768, 0)) {
        addEntry(name, formats::encodePcx(width, height, shown.data(), palette8.data()));
    }

    host::Machine& machine() { return *machine_; }

    host::MachineConfig config_;
    std::unique_ptr<host::Machine> machine_;
    formats::ArchiveWriter archive_;
    std::filesystem::path dir_, oldDir_;
};

}  // namespace testpc

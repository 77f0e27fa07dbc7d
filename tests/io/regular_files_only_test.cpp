// Every reader of outside files takes regular files only: a FIFO would
// freeze the window until some process wrote to it, a device such as
// /dev/zero never ends (or loads as a black volume), a folder is no file.
// Each is refused at once, the message naming the file and what it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/dti_reader.h"
#include "io/config_file.h"
#include "io/data_files.h"
#include "io/io_test_support.h"
#include "io/nifti_image.h"
#include "io/recovery_file.h"
#include "io/region_list_file.h"
#include "io/region_mask_image.h"
#include "io/tck_file.h"
#include "io/trk_file.h"
#include "io/trx_file.h"
#include "io/volume_file.h"
#include "support/read_within.h"

namespace vardel {
namespace {

using test::TempDir;

// One reader under test: a name for the trace, and a call that runs the reader on a path and
// returns its Outcome.
struct ReaderCase {
    const char* name;
    const char* ending;  // the file names the reader is given end so
    std::function<Outcome(const std::string&)> read;
};

// Each lambda builds a fresh target on every call, so no read sees what an earlier kind left
// behind.
std::vector<ReaderCase> everyReader() {
    return {
        {"DTI fiber file", ".data",
         [](const std::string& p) {
             FiberSet s;
             return loadDtiFile(s, p);
         }},
        {"result file", ".res",
         [](const std::string& p) {
             FiberSet s = test::fiveFiberSet();
             return readResultFile(p, s);
         }},
        {"embedding file", ".mds",
         [](const std::string& p) {
             FiberSet s = test::fiveFiberSet();
             return readEmbeddingFile(p, s, 1);
         }},
        {"distance-matrix file", ".dm",
         [](const std::string& p) {
             FiberSet s = test::fiveFiberSet();
             return readDistanceMatrixFile(p, s);
         }},
        {"fiber export file", ".hhr",
         [](const std::string& p) {
             std::vector<Fiber> fibers;
             return readFiberExportFile(p, fibers);
         }},
        {"configuration file", ".conf",
         [](const std::string& p) {
             FiberSet s;
             return readConfigurationFile(s, p, 1, {}).outcome;
         }},
        {"abstraction map", ".ar",
         [](const std::string& p) {
             std::vector<int32_t> index;
             return readAbstractionMapFile(p, 5, 2, index);
         }},
        {"raw volume", ".dat",
         [](const std::string& p) {
             VolumeData v;
             return loadVolumeFile(v, p);
         }},
        {"TrackVis file", ".trk",
         [](const std::string& p) {
             Tractogram t;
             return readTrkFile(p, t);
         }},
        {"MRtrix track file", ".tck",
         [](const std::string& p) {
             Tractogram t;
             return readTckFile(p, t);
         }},
        {"TRX file", ".trx",
         [](const std::string& p) {
             Tractogram t;
             return readTrxFile(p, t);
         }},
        {"NIfTI scalar image", ".nii",
         [](const std::string& p) {
             ScalarImage image;
             return readScalarImage(p, image);
         }},
        {"recovery file", ".recovery",
         [](const std::string& p) {
             RecoveryRecord record;
             return readRecoveryFile(p, record);
         }},
        {"region list", ".json",
         [](const std::string& p) {
             std::vector<SelectionRegion> regions;
             return readRegionListFile(p, regions);
         }},
        {"region mask", ".mask.nii",
         [](const std::string& p) {
             std::shared_ptr<const RegionMask> mask;
             return readRegionMask(p, mask);
         }},
        {"NIfTI tensor image", ".nii.gz",
         [](const std::string& p) {
             TensorField field;
             return readTensorImage(p, TensorOrder::Fsl, field);
         }},
    };
}

TEST(OutsideFiles, EveryReaderRefusesAFifoADeviceAndAFolderAtOnce) {
    TempDir dir;
    for (const ReaderCase& r : everyReader()) {
        SCOPED_TRACE(r.name);
        // Every special file carries the reader's usual ending, so a reader that chooses by ending
        // still meets these kinds.
        const std::string fifo = dir.file(std::string("pipe") + r.ending);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string zero = dir.file(std::string("zero") + r.ending);
        // A symlink to /dev/zero: the kind check must follow the link and find the device, not the
        // link.
        std::filesystem::create_symlink("/dev/zero", zero);
        const std::string folder = dir.file(std::string("folder") + r.ending);
        std::filesystem::create_directory(folder);
        const struct {
            std::string path;
            const char* says;
        } kinds[] = {
            {fifo, "it is a FIFO (named pipe), not a file"},
            {zero, "it is a device, not a file"},
            {"/dev/null", "it is a device, not a file"},
            {folder, "it is a folder"},
        };
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.path);
            const Outcome o = test::readWithin([&] { return r.read(k.path); }, fifo);
            EXPECT_FALSE(o.ok());
            // The message must name the path as given, which for the link is its own name rather
            // than /dev/zero, and must also say what kind of thing it is.
            EXPECT_NE(o.message.find(k.path), std::string::npos) << o.message;
            EXPECT_NE(o.message.find(k.says), std::string::npos) << o.message;
        }
    }
}

}  // namespace
}  // namespace vardel

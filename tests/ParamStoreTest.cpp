/*
 * Exercises a parameter store kept in one file, through its calls and, where damage is needed, by
 * patching bytes of the file. The first set creates the store in the test's own directory, and Get
 * opens a new reader each time, so it sees whatever file is at the path now. Tests that keep a
 * StoreReader open across a change check what an existing mapping sees. The offsets repeat the
 * file layout, so they must change together with it. Later tests cover refused files, lock waits,
 * setters that died midway, and threads that set and read at once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ParamStore.h"
#include "ProcessSupport.h"

using namespace Vendor::Kalvor::Host;
using Vendor::Kalvor::Testing::FreshScratchPath;
using Vendor::Kalvor::Testing::ReadFile;
using Vendor::Kalvor::Testing::WriteFile;

namespace {

// The members are public because the table of spoiled stores calls Path, Patch and dir_ from plain
// functions that get the fixture as an argument.
class ParamStoreTest : public ::testing::Test {
public:
    // Picks only the path. No store exists until the first set, which the first test checks.
    void SetUp() override { dir_ = FreshScratchPath("store-"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path() const { return StorePath(dir_); }
    // A failed ASSERT returns from this helper only, so the calling test runs on after it.
    void Set(const std::string& name, const std::string& value) {
        Status status = SetParameter(dir_, name, value);
        ASSERT_EQ(status, StoreStatus::kOk) << status.message();
    }
    // The value, or "<unset>".
    std::string Get(const std::string& name) {
        // Opened anew on each call, so a store renamed into place is picked up. A store that
        // cannot be opened gives a third answer, "<no store>".
        StoreReader reader;
        if (reader.Open(Path()) != StoreStatus::kOk) {
            return "<no store>";
        }
        char value[kMaxParameterValueLength];
        size_t length = 0;
        // The string is built from the length, not from a terminator, because values may hold zero
        // bytes.
        return reader.Read(name.data(), name.size(), value, &length) ? std::string(value, length)
                                                                     : "<unset>";
    }
    std::string Bytes() const { return ReadFile(Path()); }
    // Writes into the existing file without truncating or replacing it, so readers that already
    // mapped it see the change.
    void Patch(size_t offset, const void* data, size_t size) {
        int fd = open(Path().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, data, size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
        close(fd);
    }
    std::string dir_;
};

// Offsets of the file format, which other processes rely on.
constexpr size_t kVersionOffset = 8;
// A 32-bit count in the header, read by UsedSlots.
constexpr size_t kUsedSlotsOffset = 28;
// The slot opens with its 32-bit sequence number, so patching this offset rewrites the sequence.
constexpr size_t kFirstSlot = 64;
// Counted from the start of the slot, like the next one: in the first slot this is byte 64 + 5 =
// 69. The length is a single byte.
constexpr size_t kValueLengthOffset = 5;  // of the first copy
// The second copy follows kMaxParameterValueLength bytes later.
constexpr size_t kValueOffset = 104;      // the first copy's bytes

// Covers a whole life of one name: no store, set, emptied, and set to the longest value of 95
// bytes.
TEST_F(ParamStoreTest, SetAndReadBack) {
    EXPECT_EQ(Get("vendor.video.mntn"), "<no store>");
    Set("vendor.video.mntn", "setsave,0,1,30,1");
    Set("other", "x");
    EXPECT_EQ(Get("vendor.video.mntn"), "setsave,0,1,30,1");
    Set("vendor.video.mntn", "");
    EXPECT_EQ(Get("vendor.video.mntn"), "") << "set to empty is not unset";
    Set("vendor.video.mntn", std::string(95, 'v'));
    EXPECT_EQ(Get("vendor.video.mntn"), std::string(95, 'v'));
    EXPECT_EQ(Get("vendor.video"), "<unset>") << "names match whole";
    EXPECT_EQ(Get("never.set"), "<unset>");

    StoreReader reader;
    ASSERT_EQ(reader.Open(Path()), StoreStatus::kOk);
    std::vector<std::string> seen;
    reader.ForEach(
        [&](const std::string& n, const std::string& v) { seen.push_back(n + "=" + v); });
    // Setting a name again keeps its place, so the first name still comes first after three sets.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"vendor.video.mntn=" + std::string(95, 'v'), "other=x"}));
    // Two names but four sets: the counter moves on each set, including those that overwrite a
    // value.
    EXPECT_EQ(reader.ChangeCounter(), 4u);

    struct stat st;
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    // Only the owner may enter the directory or read the file. Looser rights would make the store
    // be refused, as a later test shows.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Names are compared a word at a time: names that share whole words, or
// differ only in a tail byte, must never be taken for each other.
TEST_F(ParamStoreTest, NamesOfEveryLengthAroundAWordAreTold) {
    const std::string base(96, 'n');
    std::vector<std::string> names;
    // Lengths on both sides of the 8-byte word borders, and at the 96-byte limit. Length 9, for
    // example, gives nine n and eight n with an x, which share their whole first word.
    for (size_t length : {1, 7, 8, 9, 15, 16, 17, 95, 96}) {
        names.push_back(base.substr(0, length));
        names.push_back(base.substr(0, length - 1) + "x");
    }
    // Every name is set before the first is read, and each value is the name's index, so a mix-up
    // shows which name was taken instead.
    for (size_t i = 0; i < names.size(); ++i) {
        Set(names[i], std::to_string(i));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Get(names[i]), std::to_string(i)) << names[i];
    }
    // Ten letters were never set, though names of 9 and 15 that start alike were.
    EXPECT_EQ(Get(base.substr(0, 10)), "<unset>");
}

// Checks each limit from both sides, and that a refused call leaves the name unset rather than
// storing a shortened value.
TEST_F(ParamStoreTest, LimitsAreRefusedNeverCut) {
    // The first row has to succeed: it creates the store, without which Get would answer "<no
    // store>" for a refused row.
    struct Case {
        std::string name;
        std::string value;
        StoreStatus status;
    } cases[] = {
        {std::string(96, 'n'), "ok", StoreStatus::kOk},
        {std::string(97, 'n'), "ok", StoreStatus::kInvalidName},
        // The device's 96 bytes hold the terminator.
        {"a", std::string(95, 'v'), StoreStatus::kOk},
        {"b", std::string(96, 'v'), StoreStatus::kValueTooLong},
        {"", "x", StoreStatus::kInvalidName},
        {".leading.dot", "x", StoreStatus::kOk},
        {"a:b", "x", StoreStatus::kInvalidName},
        {"a/b", "x", StoreStatus::kInvalidName},
        {"a b", "x", StoreStatus::kInvalidName},
        {"A-z_0.9", "x", StoreStatus::kOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetParameter(dir_, c.name, c.value), c.status) << c.name;
        EXPECT_EQ(Get(c.name), c.status == StoreStatus::kOk ? c.value : "<unset>") << c.name;
    }
}

// The last free slot is kept for the dump switch, so that it can be set
// whatever fills the store.
TEST_F(ParamStoreTest, FullStoreStillUpdatesItsNames) {
    // Stops one short of the slot count, so one slot is still free when "one.more" is refused.
    for (uint32_t i = 0; i + 1 < kStoreSlotCount; ++i) {
        Set("p" + std::to_string(i), "v");
    }
    EXPECT_EQ(SetParameter(dir_, "one.more", "v"), StoreStatus::kFull);
    // An update needs no new slot, so it works in a full store.
    Set("p7", "updated");
    EXPECT_EQ(Get("p7"), "updated");
    EXPECT_EQ(Get("one.more"), "<unset>");
    Set(kDumpSwitchName, "setsave,0,1,30,1");
    EXPECT_EQ(SetParameter(dir_, "one.more", "v"), StoreStatus::kFull);
    // Now that the dump switch holds its slot, none has to be kept back, and the freed one may go
    // to an ordinary name.
    EXPECT_EQ(UnsetParameter(dir_, "p9"), StoreStatus::kOk);
    Set("one.more", "v");
    EXPECT_EQ(Get("one.more"), "v");
    EXPECT_EQ(Get(kDumpSwitchName), "setsave,0,1,30,1");
}

// Reads the header's count of slots taken so far. Unsetting a name does not lower it: the next
// test ends at 4 with only a, c and d set.
uint32_t UsedSlots(const std::string& bytes) {
    uint32_t used = 0;
    // Copied with memcpy because a string's bytes need not be aligned for a uint32_t.
    std::memcpy(&used, bytes.data() + kUsedSlotsOffset, sizeof(used));
    return used;
}

// An unset name reads as unset at once, in a mapping made before; its slot
// goes to the next new name, so the store never fills with names gone.
TEST_F(ParamStoreTest, UnsetFreesTheSlotForTheNextName) {
    Set("a", "1");
    Set("b", "2");
    Set("c", "3");
    // Opened before the unset and kept, so the checks below run through a mapping that is older
    // than the change.
    StoreReader reader;
    ASSERT_EQ(reader.Open(Path()), StoreStatus::kOk);
    const uint32_t counter = reader.ChangeCounter();
    EXPECT_EQ(UnsetParameter(dir_, "b"), StoreStatus::kOk);
    EXPECT_EQ(reader.ChangeCounter(), counter + 1);
    char value[kMaxParameterValueLength];
    size_t length = 0;
    // Slots are numbered from 0 in the order a, b, c. A hint that points straight at the freed
    // slot must not bring back its old value.
    uint32_t hint = 1;  // where b was
    EXPECT_FALSE(reader.Read("b", 1, value, &length, &hint));
    EXPECT_EQ(UnsetParameter(dir_, "b"), StoreStatus::kNotSet);
    EXPECT_EQ(UnsetParameter(dir_, "never"), StoreStatus::kNotSet);
    EXPECT_EQ(UnsetParameter(dir_, "bad/name"), StoreStatus::kInvalidName);
    std::vector<std::string> seen;
    reader.ForEach(
        [&](const std::string& n, const std::string& v) { seen.push_back(n + "=" + v); });
    // The walk skips the freed slot and keeps the order of the rest.
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "c=3"}));

    Set("d", "4");
    EXPECT_EQ(UsedSlots(Bytes()), 3u) << "d took b's slot";
    ASSERT_TRUE(reader.Read("d", 1, value, &length, &hint));
    EXPECT_EQ(std::string(value, length), "4");
    EXPECT_FALSE(reader.Read("b", 1, value, &length));
    // Three times as many names as there are slots. If unset did not free them for reuse, a set
    // would soon fail with kFull.
    for (uint32_t i = 0; i < 3 * kStoreSlotCount; ++i) {
        Set("churn" + std::to_string(i), "x");
        ASSERT_EQ(UnsetParameter(dir_, "churn" + std::to_string(i)), StoreStatus::kOk);
    }
    EXPECT_EQ(UsedSlots(Bytes()), 4u) << "names set and unset again and again take one slot";
    EXPECT_EQ(Get("a"), "1");
    EXPECT_EQ(Get("c"), "3");
    EXPECT_EQ(Get("d"), "4");
    // Makes the check after the unset mean something: the directory was not there to begin with.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "-none"));
    EXPECT_EQ(UnsetParameter(dir_ + "-none", "a"), StoreStatus::kNotSet);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "-none")) << "unset creates no store";
}

// A slot changes hands while readers look at it: a reader of one name
// never gets the other name's value, whatever the interleaving.
TEST_F(ParamStoreTest, ReadersNeverTakeOneNameForAnotherWhileSlotsChangeHands) {
    // Each value starts with the name it belongs to, so a reader can tell at once when it got the
    // other name's value.
    Set("first", "first-0");
    StoreReader reader;
    ASSERT_EQ(reader.Open(Path()), StoreStatus::kOk);
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (const char* name : {"first", "second"}) {
        // The name is captured by value because the loop variable is gone before the thread ends.
        // The rest outlives the threads, which are joined below.
        readers.emplace_back([&, name] {
            const std::string prefix = std::string(name) + "-";
            // Each thread keeps a hint of its own, while the reader is shared.
            uint32_t hint = 0;
            while (!stop.load()) {
                char value[kMaxParameterValueLength];
                size_t length = 0;
                if (reader.Read(name, std::strlen(name), value, &length, &hint)) {
                    std::string text(value, length);
                    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << name << ": " << text;
                    found.fetch_add(1);
                }
            }
        });
    }
    // Odd rounds go from first to second, even ones back: round 1 unsets "first" and sets
    // "second-1", round 2 sets "first-2".
    for (int i = 1; i < 300; ++i) {
        const char* from = i % 2 == 1 ? "first" : "second";
        const char* to = i % 2 == 1 ? "second" : "first";
        // The unset must come before the set. The other way round both names would be set for a
        // moment and need two slots.
        ASSERT_EQ(UnsetParameter(dir_, from), StoreStatus::kOk);
        Set(to, std::string(to) + "-" + std::to_string(i));
    }
    stop = true;
    for (auto& thread : readers) {
        thread.join();
    }
    // Without a single successful read the check inside the threads would never have run.
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(UsedSlots(Bytes()), 1u) << "the two names took turns in one slot";
}

// A restore builds a new store and renames it into place: a mapping of the
// old store keeps reading it whole, new readers read the restored one.
TEST_F(ParamStoreTest, RestoreReplacesEveryParameterAtOnce) {
    Set("a", "old a");
    Set("b", "old b");
    StoreReader old;
    ASSERT_EQ(old.Open(Path()), StoreStatus::kOk);
    struct stat before;
    ASSERT_EQ(stat(Path().c_str(), &before), 0);
    const uint32_t counter = old.ChangeCounter();
    // The length 4 is given because the value holds a zero byte, where a plain C string would end.
    // The name a is absent and so must disappear.
    Status restore = RestoreParameters(dir_, {{"b", "new b"}, {"c", std::string("n\0\n\\", 4)}});
    ASSERT_EQ(restore, StoreStatus::kOk) << restore.message();
    EXPECT_EQ(Get("a"), "<unset>");
    EXPECT_EQ(Get("b"), "new b");
    EXPECT_EQ(Get("c"), std::string("n\0\n\\", 4));
    char value[kMaxParameterValueLength];
    size_t length = 0;
    ASSERT_TRUE(old.Read("a", 1, value, &length)) << "the old mapping still reads the old store";
    EXPECT_EQ(std::string(value, length), "old a");
    struct stat after;
    ASSERT_EQ(stat(Path().c_str(), &after), 0);
    // A new inode shows that the file was replaced, not rewritten. The old mapping keeps the old
    // inode in use, so its number cannot have been given out again.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    StoreReader restored;
    ASSERT_EQ(restored.Open(Path()), StoreStatus::kOk);
    // A restored store that started counting from zero could look unchanged to someone comparing
    // counters.
    EXPECT_GT(restored.ChangeCounter(), counter) << "the change counter never goes back";

    // In the first row a valid parameter precedes the bad one, so applying them one by one would
    // leave a trace.
    struct Case {
        std::vector<Parameter> parameters;
        StoreStatus status;
    } refused[] = {
        {{{"ok", "1"}, {"bad/name", "x"}}, StoreStatus::kInvalidName},
        {{{"ok", std::string(96, 'v')}}, StoreStatus::kValueTooLong},
    };
    const std::string bytes = Bytes();
    for (const Case& c : refused) {
        EXPECT_EQ(RestoreParameters(dir_, c.parameters), c.status);
        EXPECT_TRUE(Bytes() == bytes) << "a refused restore changes nothing";
    }
    // As many ordinary names as there are slots is one too many, because one slot is kept for the
    // dump switch.
    std::vector<Parameter> tooMany;
    for (uint32_t i = 0; i < kStoreSlotCount; ++i) {
        tooMany.push_back({"p" + std::to_string(i), "v"});
    }
    EXPECT_EQ(RestoreParameters(dir_, tooMany), StoreStatus::kFull);
    EXPECT_TRUE(Bytes() == bytes);
    // The same number fits once the last of them is the switch itself.
    tooMany.back().name = kDumpSwitchName;
    EXPECT_EQ(RestoreParameters(dir_, tooMany), StoreStatus::kOk);
    EXPECT_EQ(Get(kDumpSwitchName), "v");
    EXPECT_EQ(Get("p254"), "v");

    // A restore also has to work with no directory, creating it as a set does.
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(RestoreParameters(dir_, {{"a", "into a new store"}}), StoreStatus::kOk);
    EXPECT_EQ(Get("a"), "into a new store");
}

// Each case builds a good store, spoils it one way, and checks three things: the reader refuses
// it, the setter replaces it or refuses too, and the spoiled file keeps its bytes.
TEST_F(ParamStoreTest, RefusedStoresReadAsUnsetAndAreLeftAlone) {
    struct Case {
        // The first letter matters too: it tells the two kUnsafe cases apart below, where only the
        // one starting with g can be replaced.
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as an
        // argument.
        void (*spoil)(ParamStoreTest& test);
        StoreStatus status;
    } cases[] = {
        {"text file", [](ParamStoreTest& t) { std::ofstream(t.Path()) << "vendor.video.mntn=1\n"; },
         StoreStatus::kNotAStore},
        {"empty file", [](ParamStoreTest& t) { std::ofstream(t.Path()).flush(); },
         StoreStatus::kNotAStore},
        {"truncated", [](ParamStoreTest& t) { std::filesystem::resize_file(t.Path(), 100); },
         StoreStatus::kTruncated},
        {"truncated header", [](ParamStoreTest& t) { std::filesystem::resize_file(t.Path(), 20); },
         StoreStatus::kTruncated},
        {"grown", [](ParamStoreTest& t) { std::ofstream(t.Path(), std::ios::app) << "x"; },
         StoreStatus::kTruncated},
        {"other version",
         [](ParamStoreTest& t) {
             uint32_t version = 2;
             t.Patch(kVersionOffset, &version, sizeof(version));
         },
         StoreStatus::kOtherVersion},
        {"slot count beyond the table",
         [](ParamStoreTest& t) {
             // One more than the table holds. A reader that believed it would walk past the last
             // slot.
             uint32_t used = kStoreSlotCount + 1;
             t.Patch(kUsedSlotsOffset, &used, sizeof(used));
         },
         StoreStatus::kCorrupt},
        {"group-writable file", [](ParamStoreTest& t) { chmod(t.Path().c_str(), 0620); },
         StoreStatus::kUnsafe},
        {"world-writable directory", [](ParamStoreTest& t) { chmod(t.dir_.c_str(), 0707); },
         StoreStatus::kUnsafe},
        {"directory",
         [](ParamStoreTest& t) {
             // The file has to go first, as a directory cannot be created over it.
             std::filesystem::remove(t.Path());
             std::filesystem::create_directory(t.Path());
         },
         StoreStatus::kNotAStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_);
        Set("vendor.video.mntn", "setsave,1,2,3");
        c.spoil(*this);
        // Stays empty for the empty file and for the directory, which leaves out the check of the
        // old bytes for both.
        std::string before = std::filesystem::is_regular_file(Path()) ? Bytes() : "";
        StoreReader reader;
        Status opened = reader.Open(Path());
        const std::string detail = opened.message();
        EXPECT_EQ(opened, c.status);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_NE(detail.find(dir_), std::string::npos) << "the message names the path: " << detail;
        char value[kMaxParameterValueLength];
        size_t length = 0;
        // Reading through a reader that failed to open is allowed and finds nothing. 17 is the
        // length of the name.
        EXPECT_FALSE(reader.Read("vendor.video.mntn", 17, value, &length));
        // The setter never writes into a store it cannot use: it refuses an
        // unsafe directory, and replaces anything else at the store's path
        // (a directory there cannot be replaced), so the switch can always be
        // set.
        const bool replaceable = c.status != StoreStatus::kUnsafe || c.name[0] == 'g';
        // Taken before the set, which may change what is at the path.
        const bool directory = std::filesystem::is_directory(Path());
        std::string oldCopy = dir_ + "/old-copy";
        if (!before.empty()) {
            // A second link keeps the spoiled file reachable after the setter renames a new store
            // over its name, so its bytes can still be compared.
            ASSERT_EQ(link(Path().c_str(), oldCopy.c_str()), 0);
        }
        Status set = SetParameter(dir_, "vendor.video.mntn", "x");
        if (replaceable && !directory) {
            EXPECT_EQ(set, StoreStatus::kOk) << set.message();
            EXPECT_EQ(Get("vendor.video.mntn"), "x");
        } else {
            EXPECT_EQ(set, c.status);
        }
        if (!before.empty()) {
            EXPECT_TRUE(ReadFile(oldCopy) == before) << "a refused store is never changed";
        }
        chmod(dir_.c_str(), 0700);
    }
}

// A setter that stops while it holds the lock (here: this process holds it)
// makes the others give up after their timeout, naming the holder.
TEST_F(ParamStoreTest, SetterWaitsABoundedTimeForTheLock) {
    // Creates the lock file, which the open below expects to exist.
    Set("a", "1");
    int fd = open((dir_ + "/parameters.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // flock locks belong to the opened file, not to the process, so a setter in this same process
    // that opens the lock file itself is still kept out.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Status status = SetParameter(dir_, "a", "2", 100);
    const std::string detail = status.message();
    EXPECT_EQ(status, StoreStatus::kIoError);
    EXPECT_NE(detail.find("another setter holds the lock after 100 ms: process " +
                          std::to_string(getpid())),
              std::string::npos)
        << detail;
    // Closing the only descriptor of that open releases the lock, so the next set goes through.
    close(fd);
    Set("a", "2");
    EXPECT_EQ(Get("a"), "2");
}

// Stores that setters began to build and never put in place (killed between
// mkstemp and rename) are removed by the next setter.
TEST_F(ParamStoreTest, StaleTemporaryStoresAreRemoved) {
    // Creates the directory that the two planted files go into.
    Set("a", "1");
    // Six characters after the prefix, as mkstemp fills them in. The longer name below has the
    // same prefix but not that shape, and must survive.
    WriteFile(dir_ + "/.parameters.AbC123", "left by a killed setter");
    WriteFile(dir_ + "/.parameters.keepme-not-a-temporary", "someone else's");
    Set("a", "2");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/.parameters.AbC123"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/.parameters.keepme-not-a-temporary"));
    EXPECT_EQ(Get("a"), "2");
}

TEST_F(ParamStoreTest, StoreOfAnotherUserIsRefused) {
    Set("vendor.video.mntn", "setsave,1,2,3");
    // Giving a file away normally needs root, so the test is skipped elsewhere.
    if (chown(Path().c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "cannot give the store to another user here";
    }
    StoreReader reader;
    Status opened = reader.Open(Path());
    const std::string detail = opened.message();
    EXPECT_EQ(opened, StoreStatus::kUnsafe);
    EXPECT_NE(detail.find("another user"), std::string::npos) << detail;
    // The directory is the user's: the setter puts a store of its own there,
    // without the other user's values.
    EXPECT_EQ(SetParameter(dir_, "x", "y"), StoreStatus::kOk);
    EXPECT_EQ(Get("x"), "y");
    // The foreign store is replaced, not copied, or its values would pass into the user's own.
    EXPECT_EQ(Get("vendor.video.mntn"), "<unset>");
}

// The length is spoiled after the reader opened the store, so the check has to happen on each read
// and not only in Open.
TEST_F(ParamStoreTest, CorruptValueLengthReadsAsUnset) {
    Set("a", "value");
    StoreReader reader;
    ASSERT_EQ(reader.Open(Path()), StoreStatus::kOk);
    // Fits the one-byte field but lies beyond the 95 bytes a value may have.
    uint8_t length = 200;
    Patch(kFirstSlot + kValueLengthOffset, &length, sizeof(length));
    char value[kMaxParameterValueLength];
    size_t got = 0;
    EXPECT_FALSE(reader.Read("a", 1, value, &got));
    Set("a", "again");
    EXPECT_TRUE(reader.Read("a", 1, value, &got)) << "the next set mends the slot";
    EXPECT_EQ(std::string(value, got), "again");
}

// A setter that died mid-write, in either half: readers keep the last whole
// value, and the next set mends the slot.
TEST_F(ParamStoreTest, SetterDeadMidWriteLeavesTheLastWholeValue) {
    struct Case {
        const char* name;
        // On top of 4, a 1 marks the first copy as being written and a 2 the second. The reader
        // must then take the other copy.
        uint32_t sequence;  // where the setter stopped
        size_t tornCopy;    // the copy it was writing
    } cases[] = {{"writing the first copy", 4 + 1, 0}, {"writing the second copy", 4 + 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_);
        Set("a", "whole value");
        StoreReader reader;
        ASSERT_EQ(reader.Open(Path()), StoreStatus::kOk);
        // Puts the slot into the state a dead setter would leave, with the mapping already open.
        Patch(kFirstSlot, &c.sequence, sizeof(c.sequence));
        const char torn[] = "XXXXXXXX";
        // Eight bytes over the start of one copy turn "whole value" into "XXXXXXXXlue". The first
        // copy starts at 64 + 104 = 168, the second kMaxParameterValueLength bytes later.
        Patch(kFirstSlot + kValueOffset + c.tornCopy * kMaxParameterValueLength, torn, 8);
        char value[kMaxParameterValueLength];
        size_t got = 0;
        ASSERT_TRUE(reader.Read("a", 1, value, &got));
        EXPECT_EQ(std::string(value, got), "whole value");
        Set("a", "mended");
        ASSERT_TRUE(reader.Read("a", 1, value, &got));
        EXPECT_EQ(std::string(value, got), "mended");
        // A second set shows that the slot is back in its normal cycle, not just readable once.
        Set("a", "and again");
        ASSERT_TRUE(reader.Read("a", 1, value, &got));
        EXPECT_EQ(std::string(value, got), "and again");
    }
}

// Each value says what it must look like: a letter repeated as often as its
// position in the alphabet says, so a mix of two values shows.
std::string Pattern(int i) {
    // Index 2 gives c seven times (2 * 3 + 1) and index 25 gives z 76 times, still within the
    // 95-byte limit. From 26 on the patterns repeat.
    char letter = static_cast<char>('a' + i % 26);
    return std::string(static_cast<size_t>(i % 26) * 3 + 1, letter);
}

// The first letter fixes both the length and every other byte, so "ccc" fails because c needs
// seven, and a c value with a d in it fails too.
bool IsPattern(const std::string& value) {
    return !value.empty() &&
           value == std::string(static_cast<size_t>(value[0] - 'a') * 3 + 1, value[0]);
}

// Three setters compete for one name and also set one name each, while three threads read the
// contested name through a single reader.
TEST_F(ParamStoreTest, ConcurrentSettersAndReadersNeverSeeATornValue) {
    Set("shared", Pattern(0));
    StoreReader reader;
    ASSERT_EQ(reader.Open(Path()), StoreStatus::kOk);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            uint32_t hint = 0;
            while (!stop.load()) {
                char value[kMaxParameterValueLength];
                size_t length = 0;
                if (reader.Read("shared", 6, value, &length, &hint)) {
                    std::string text(value, length);
                    ASSERT_TRUE(IsPattern(text)) << text;
                    reads.fetch_add(1);
                }
            }
        });
    }
    std::vector<std::thread> setters;
    for (int s = 0; s < 3; ++s) {
        setters.emplace_back([this, s] {
            for (int i = 0; i < 150; ++i) {
                // The offset s makes the setters write different patterns in the same round, so a
                // mixture of two writes would show.
                EXPECT_EQ(SetParameter(dir_, "shared", Pattern(i + s)), StoreStatus::kOk);
                EXPECT_EQ(SetParameter(dir_, "own" + std::to_string(s), Pattern(i)),
                          StoreStatus::kOk);
            }
        });
    }
    for (auto& setter : setters) {
        setter.join();
    }
    // Only now, after the setters are joined, so the readers keep reading for as long as anything
    // is being written.
    stop = true;
    for (auto& thread : readers) {
        thread.join();
    }
    EXPECT_GT(reads.load(), 0);
    // The first set plus 3 setters of 150 rounds with 2 sets each gives 901. Two setters that
    // raced past the lock could lose a count.
    EXPECT_EQ(reader.ChangeCounter(), 1u + 3 * 150 * 2) << "no set was lost";
    for (int s = 0; s < 3; ++s) {
        // The last round is 149, and 149 % 26 is 19, so each own name ends as t repeated 58 times.
        EXPECT_EQ(Get("own" + std::to_string(s)), Pattern(149));
    }
}

}  // namespace

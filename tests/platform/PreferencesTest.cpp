/*
 * Exercises the preference store that UserHolder keeps as one MessagePack-encoded object in
 * preferences.json under the application's storage folder. Every fixture test gets a scratch home
 * from TempHome and a user built inside it. It then plants raw bytes, changes permissions or
 * lowers the file size limit, driving the store through empty, foreign, damaged and failing cases.
 * The helper executable named by PLATFORM_TEST_HELPER supplies the second process for the lock,
 * crash and concurrency tests. Throughout, an Error that tests false means success, and the folder
 * listing checks that no temporary file is left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "platform/UserHolder.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::UserHolder;
using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this a variable initialisation rather
  // than a function declaration.
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
  // Creates the parent folders first, so a test can plant a file before the library has made the
  // storage folder.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Throws if the bytes are not valid MessagePack, so a test calling this also asserts that the file
// decodes.
json decoded_file(const std::string& path) { return json::from_msgpack(read_bytes(path)); }

// Lists only the folder's direct entries by name, so a leftover temporary file beside
// preferences.json shows up as an extra name.
std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// "<kind><owner>_": the prefix of the keys that one writer of the concurrency test stores.
std::string prefix_of(char kind, int owner) {
  std::string prefix(1, kind);
  prefix += std::to_string(owner);
  prefix += '_';
  return prefix;
}

// Appends the key number to the owner's prefix; for example key_of('t', 1, 7) gives "t1_7".
std::string key_of(char kind, int owner, int key) { return prefix_of(kind, owner) += std::to_string(key); }

class Preferences : public ::testing::Test {
protected:
  test::TempHome home;
  // Declared after home, so it is built only once the scratch home exists; folder and path are
  // then copied from it in declaration order.
  UserHolder user{"app", "", 0};
  const std::string folder = user.get_storage_dir();
  const std::string path = user.get_preference_path();
};

TEST_F(Preferences, MissingFileReadsAsNullAndTheFirstStoreCreatesThePrivateFolder) {
  EXPECT_TRUE(user.get_defaults("k").value().is_null());
  // Removes the folder whether or not the read made it, so the store below has to create it
  // itself.
  fs::remove_all(folder);

  ASSERT_FALSE(user.set_defaults(true, "k"));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(decoded_file(path), json({{"k", true}})) << "the file holds MessagePack";
  EXPECT_EQ(files_in(folder), std::set<std::string>{"preferences.json"}) << "no temporary file is left";
}

TEST_F(Preferences, ValuesRoundTripAndOtherKeysAreKept) {
  // One value of each kind the encoding must carry: null, a boolean, a negative integer, the
  // largest unsigned 64-bit integer, a double, a non-ASCII UTF-8 string, a mixed array and a
  // nested object holding an empty array.
  const json values[] = {
      nullptr,
      true,
      -7,
      18446744073709551615u,
      0.1,
      "gr\u00fc\u00dfe",
      json::array({1, "two", 3.5}),
      json{{"nested", {{"deep", json::array()}}}},
  };
  for (std::size_t index = 0; index < std::size(values); ++index) {
    ASSERT_FALSE(user.set_defaults(values[index], "key" + std::to_string(index)));
  }
  ASSERT_FALSE(user.set_defaults("again", "key2")) << "a key is replaced";
  for (std::size_t index = 0; index < std::size(values); ++index) {
    // Only key2 was overwritten by the store above, so index 2 alone expects "again".
    const json expected = index == 2 ? json("again") : values[index];
    EXPECT_EQ(user.get_defaults("key" + std::to_string(index)).value(), expected) << index;
  }
  EXPECT_TRUE(user.get_defaults("absent").value().is_null());
  EXPECT_FALSE(user.reload());

  UserHolder other("app", "", 0);
  EXPECT_EQ(other.get_defaults("key1").value(), true) << "a second user reads the same file";
}

TEST_F(Preferences, ContentWrittenByOthers) {
  write_bytes(path, json::to_msgpack(json{{"a", 1}}));
  EXPECT_EQ(user.get_defaults("a").value(), 1);
  EXPECT_TRUE(user.get_defaults("b").value().is_null());

  // Emptying the file after a read that returned 1 makes the same key read as null, so each read
  // picks up the file's current bytes.
  write_bytes(path, {});
  EXPECT_TRUE(user.get_defaults("a").value().is_null()) << "an empty file reads as null";
  // The store on an empty file starts from an empty object, so b is the only key written.
  ASSERT_FALSE(user.set_defaults(2, "b"));
  EXPECT_EQ(decoded_file(path), json({{"b", 2}}));

  write_bytes(path, json::to_msgpack(json::array({1, 2})));
  EXPECT_TRUE(user.get_defaults("0").value().is_null()) << "content that is not an object";
  // A store into content that is not an object fails with code 504 instead of replacing the array.
  const Error type_error = user.set_defaults(3, "c");
  EXPECT_EQ(type_error.value(), 504);
  EXPECT_EQ(decoded_file(path), json::array({1, 2})) << "left unchanged";
}

TEST_F(Preferences, MalformedFileFailsAndIsLeftAlone) {
  // Three kinds of damage: plain text, a short byte sequence that does not decode, and a valid
  // encoding followed by one extra byte.
  Bytes trailing = json::to_msgpack(json{{"a", 1}});
  trailing.push_back(0xc0);
  const Bytes malformed[] = {{'g', 'a', 'r', 'b', 'a', 'g', 'e'}, {0x81, 0xa1}, trailing};
  for (const Bytes& bytes : malformed) {
    write_bytes(path, bytes);
    const auto read = user.get_defaults("a");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().value(), 504);
    EXPECT_NE(read.error().message().find("parse"), std::string::npos) << read.error().message();
    EXPECT_EQ(user.set_defaults(1, "a").value(), 504);
    EXPECT_EQ(read_bytes(path), bytes);
    EXPECT_THROW(user.reload(), json::parse_error) << "reload lets the parser's exception through";
  }
}

// A file of arrays nested far deeper than any preferences is refused like any other damaged
// file, rather than running the decoder out of stack.
TEST_F(Preferences, DeeplyNestedFileFailsAndIsLeftAlone) {
  Bytes nested(200000, 0x91);  // an array holding an array holding ...
  nested.push_back(0xc0);
  write_bytes(path, nested);
  const auto read = user.get_defaults("a");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().value(), 504);
  EXPECT_NE(read.error().message().find("nested deeper"), std::string::npos) << read.error().message();
  EXPECT_EQ(user.set_defaults(1, "a").value(), 504);
  EXPECT_EQ(read_bytes(path), nested);

  // Twenty levels still decode, so the depth limit lies somewhere between 20 and 200000.
  Bytes shallow(20, 0x91);
  shallow.push_back(0xc0);
  write_bytes(path, shallow);
  EXPECT_TRUE(user.get_defaults("a").has_value()) << "ordinary nesting still reads";
}

TEST_F(Preferences, FolderThatCannotBeCreated) {
  // A regular file takes the data folder's place, so creating the storage folder beneath it fails;
  // the store, the read and reload all report code 505.
  fs::remove(home.data_home());
  std::ofstream(home.data_home()) << "a file where the data folder should be";
  const std::string expected = "Morvalen error: dir " + folder + " could not be created";
  const Error stored = user.set_defaults(1, "k");
  EXPECT_EQ(stored.value(), 505);
  EXPECT_EQ(stored.message(), expected);
  EXPECT_EQ(user.get_defaults("k").error().message(), expected);
  EXPECT_EQ(user.reload().value(), 505);
}

// The storage folder is made inside the user's data folder, never the data folder or the home
// folder above it.
TEST_F(Preferences, NothingAboveTheStorageFolderIsCreated) {
  // In both cases HOME names a folder that does not exist; the first also names a missing data
  // folder, the second passes no value for XDG_DATA_HOME.
  const std::string missing_home = home.dir() / "nobody-home";
  struct Case {
    const char* what;
    std::optional<std::string> data_home;
    std::string never_made;
  };
  const Case cases[] = {
      {"a data folder that does not exist", home.dir() / "no-data", home.dir() / "no-data"},
      {"a home folder that does not exist", std::nullopt, missing_home},
  };
  for (const Case& c : cases) {
    const test::ScopedEnv home_folder("HOME", missing_home);
    const test::ScopedEnv data_folder("XDG_DATA_HOME", c.data_home);
    // Built inside the loop after the variables are set, so its storage folder follows this case's
    // environment.
    UserHolder fresh("app", "", 0);
    const Error stored = fresh.set_defaults(1, "k");
    EXPECT_EQ(stored.value(), 505) << c.what;
    EXPECT_EQ(stored.message(), "Morvalen error: dir " + fresh.get_storage_dir() + " could not be created") << c.what;
    EXPECT_EQ(fresh.get_defaults("k").error().value(), 505) << c.what;
    EXPECT_FALSE(fs::exists(c.never_made)) << c.what;
  }
}

TEST_F(Preferences, StoreReplacesTheFileAndKeepsItsPermissions) {
  ASSERT_FALSE(user.set_defaults(1, "a"));
  // A non-default mode is set first, so the check below shows that the replacement takes over the
  // old file's mode rather than a default one.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_FALSE(user.set_defaults(2, "b"));
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file is renamed over the old one";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(decoded_file(path), json({{"a", 1}, {"b", 2}}));
}

// Writes beyond a file size limit fail with EFBIG, as on a full disk.
class FileSizeLimit {
public:
  // Lowers only the soft limit and keeps the hard one, so the destructor can raise it back;
  // SIGXFSZ is ignored meanwhile, so an oversized write returns EFBIG instead of killing the test
  // process.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_handler_);
  }

private:
  rlimit saved_{};
  sighandler_t previous_handler_;
};

TEST_F(Preferences, FailedWriteIsReportedAndLosesNothing) {
  ASSERT_FALSE(user.set_defaults("small", "a"));
  const Bytes previous = read_bytes(path);
  Error error;
  {
    // A 4096-byte value cannot fit under a 256-byte limit, so writing the new file fails.
    FileSizeLimit limit(256);
    error = user.set_defaults(std::string(4096, 'x'), "b");
  }
  EXPECT_EQ(error.value(), 502);
  EXPECT_NE(error.message().find("could not be written"), std::string::npos) << error.message();
  EXPECT_EQ(read_bytes(path), previous);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"preferences.json"}) << "the temporary file is removed";

  // Without an existing file, the failed store must not leave an empty or partial preferences.json
  // either.
  fs::remove(path);
  {
    FileSizeLimit limit(256);
    error = user.set_defaults(std::string(4096, 'x'), "b");
  }
  EXPECT_EQ(error.value(), 502);
  EXPECT_TRUE(files_in(folder).empty()) << "a failed first store leaves no file behind";
}

TEST_F(Preferences, CrashDuringTheWriteKeepsThePreviousPreferences) {
  ASSERT_FALSE(user.set_defaults("kept", "a"));
  const Bytes previous = read_bytes(path);
  // The helper sets its soft and hard file size limits to half the value, 32768 of 65536 bytes,
  // turns off core dumps and keeps SIGXFSZ's default action, so the kernel kills it during the
  // write.
  test::ChildProcess crashing({PLATFORM_TEST_HELPER, "crash", "app", "b", "65536"});
  const int status = crashing.wait();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the helper died while writing";
  EXPECT_EQ(read_bytes(path), previous);
  EXPECT_EQ(user.get_defaults("a").value(), "kept");
  EXPECT_FALSE(user.set_defaults("after", "c")) << "a leftover temporary file does not block stores";
}

TEST_F(Preferences, StoreWaitsForAnotherProcessThatHoldsTheLock) {
  ASSERT_FALSE(user.set_defaults(1, "before"));
  const std::string ready = home.dir() / "ready";
  const std::string release = home.dir() / "release";
  // The helper creates the ready file only after it holds the lock, so once the wait below ends
  // the lock belongs to another process.
  test::ChildProcess holder({PLATFORM_TEST_HELPER, "hold", path, ready, release, "theirs"});
  while (::access(ready.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  auto store = std::async(std::launch::async, [&] { return user.set_defaults(2, "ours"); });
  // No result within 200 ms shows the store is blocked on the lock rather than writing.
  EXPECT_EQ(store.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the store must wait for the other process";
  // The release file lets the helper add "theirs", replace the file and then drop the lock.
  std::ofstream(release) << "go";
  EXPECT_FALSE(store.get());
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(decoded_file(path), json({{"before", 1}, {"theirs", true}, {"ours", 2}}))
      << "the store read the file that the other process wrote while it held the lock";
}

TEST_F(Preferences, ConcurrentStoresFromProcessesAndThreadsLoseNothing) {
  // Three processes and three threads each store 20 keys of their own, so all 120 keys must
  // survive.
  constexpr int processes = 3, threads = 3, keys = 20;
  std::vector<std::unique_ptr<test::ChildProcess>> children;
  for (int index = 0; index < processes; ++index) {
    children.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{PLATFORM_TEST_HELPER, "set", "app", prefix_of('p', index), std::to_string(keys)}));
  }
  std::vector<std::thread> workers;
  for (int index = 0; index < threads; ++index) {
    // Each thread builds its own UserHolder, so the threads share only the file, not one object.
    workers.emplace_back([index] {
      UserHolder own("app", "", 0);
      for (int key = 0; key < keys; ++key) {
        EXPECT_FALSE(own.set_defaults(key, key_of('t', index, key)));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);

  const json content = decoded_file(path);
  EXPECT_EQ(content.size(), std::size_t{(processes + threads) * keys});
  for (int index = 0; index < processes; ++index) {
    // value() with a default of -1 turns a lost key into a mismatch instead of an exception.
    for (int key = 0; key < keys; ++key) EXPECT_EQ(content.value(key_of('p', index, key), -1), key);
  }
  for (int index = 0; index < threads; ++index) {
    for (int key = 0; key < keys; ++key) EXPECT_EQ(content.value(key_of('t', index, key), -1), key);
  }
  EXPECT_EQ(files_in(folder), std::set<std::string>{"preferences.json"});
}

TEST(PreferencesMove, PreviousApplicationFileIsMovedOnlyWhenTheNewOneIsMissing) {
  test::TempHome home;
  const std::string old_path = home.data_home() + "/old.app/preferences.json";
  write_bytes(old_path, json::to_msgpack(json{{"a", 1}}));

  UserHolder moved("new.app", "old.app", 0);
  EXPECT_EQ(moved.get_defaults("a").value(), 1);
  EXPECT_EQ(decoded_file(old_path), json({{"a", 1}})) << "the previous file stays";

  ASSERT_FALSE(moved.set_defaults(2, "a"));
  // Built after the new application's file exists, so it reads that file's 2 rather than the old
  // file's 1.
  UserHolder again("new.app", "old.app", 0);
  EXPECT_EQ(again.get_defaults("a").value(), 2) << "an existing file is not replaced";

  write_bytes(home.data_home() + "/bad.app/preferences.json", {0xc1});
  UserHolder not_moved("third.app", "bad.app", 0);
  EXPECT_FALSE(fs::exists(not_moved.get_preference_path())) << "an unreadable previous file is not moved";
}

}  // namespace
}  // namespace morvalen

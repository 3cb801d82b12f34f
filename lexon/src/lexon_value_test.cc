// Writable numeric columns: a write answers 0 only when the entry reached its
// column image; a write the image refuses, or an ordinal that names no key,
// answers -1 and leaves every byte as it was. Closing answers -1 when a
// changed column could not be written back.

#include <fcntl.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_builder/image_builder.h"
#include "lexon_internal.h"
#include "test_support.h"

namespace lexon_test {
namespace {

using lexon_tools::BuildOptions;
using lexon_tools::Entry;

// Keys a, b, c, d (ordinals 0 to 3) with column entries 1, 2, 3, 4 in each of
// `columns` writable columns: 12 bits, a 2-byte column image.
lexon_tools::Image FourKeys(uint32_t columns) {
  std::vector<Entry> entries;
  uint8_t n = 1;
  for (const char* key : {"a", "b", "c", "d"}) {
    entries.push_back(Entry{key, {}, std::vector<uint8_t>(columns, n++)});
  }
  BuildOptions options;
  options.fwn_columns = columns;
  lexon_tools::Image image;
  std::string error;
  EXPECT_TRUE(lexon_tools::BuildImage(entries, options, &image, &error)) << error;
  return image;
}

// Compares bytes without printing an image grown by megabytes.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& got,
                                     const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " bytes, not " << want.size();
  }
  if (got != want) return ::testing::AssertionFailure() << "other bytes";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult FileHolds(const std::string& path,
                                     const std::vector<uint8_t>& want) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return ::testing::AssertionFailure() << path << ": " << error.message();
  if (size != want.size()) {
    return ::testing::AssertionFailure() << size << " bytes, not " << want.size();
  }
  return SameBytes(ReadFile(path), want);
}

// The entry of ordinal dn in column 1, as the handle reads it back.
uint32_t ColumnOneEntry(lx_handle* h, int32_t dn) {
  lx_result_item item{};
  item.dn = dn;
  lx_fill_value(h, &item, 1);
  uint32_t number = item.value_count == 1 ? item.values[0]->number : 99;
  for (uint32_t v = 0; v < item.value_count; ++v) LX_Deinit_Value(item.values[v]);
  hx_free(item.values);
  return number;
}

lx_value Number(uint32_t n) {
  lx_value value{};
  value.kind = LX_VALUE_NUMBER;
  value.number = n;
  return value;
}

enum class Column {
  kFile,              // a file stream open for reading and writing
  kReadOnlyFile,      // a file stream open for reading only
  kMemory,            // a memory image written back to its file at closing
  kMemoryNoWriteBack  // a memory image whose file cannot be opened
};

struct WriteCase {
  const char* name;
  Column column;
  int32_t dn;
  const char* key;  // non-null: written by key (LX_ChangeValue)
  int32_t want_answer;
  int32_t want_close;
  bool changed;  // the entry holds the new value afterwards
};

TEST(WritableColumn, AnswersWhatReachedTheColumn) {
  const lexon_tools::Image image = FourKeys(1);
  const std::vector<uint8_t>& original = image.column_images[0];
  ASSERT_EQ(original.size(), 2u);
  constexpr uint32_t kNew = 6;

  const WriteCase cases[] = {
      {"last ordinal, file", Column::kFile, 3, nullptr, 0, 0, true},
      {"last ordinal, memory", Column::kMemory, 3, nullptr, 0, 0, true},
      {"first ordinal by key, file", Column::kFile, 0, "a", 0, 0, true},
      {"read-only file", Column::kReadOnlyFile, 1, nullptr, -1, 0, false},
      {"read-only file by key", Column::kReadOnlyFile, 2, "c", -1, 0, false},
      {"ordinal = key count, file", Column::kFile, 4, nullptr, -1, 0, false},
      {"ordinal = key count, memory", Column::kMemory, 4, nullptr, -1, 0, false},
      {"largest ordinal, file", Column::kFile, INT32_MAX, nullptr, -1, 0, false},
      {"far ordinal, memory", Column::kMemory, 200000000, nullptr, -1, 0, false},
      {"negative ordinal, file", Column::kFile, -1, nullptr, -1, 0, false},
      {"negative ordinal, memory", Column::kMemory, INT32_MIN, nullptr, -1, 0, false},
      {"file cannot be written at closing", Column::kMemoryNoWriteBack, 2, nullptr, 0, -1,
       true},
      {"refused ordinal, file cannot be written", Column::kMemoryNoWriteBack, 4, nullptr,
       -1, 0, false},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("col.img");
    ASSERT_TRUE(WriteFile(path, original));
    std::unique_ptr<FileImage> file;
    std::unique_ptr<ArrayImage> memory;
    switch (c.column) {
      case Column::kFile:
        file = std::make_unique<FileImage>(path, "rb+");
        break;
      case Column::kReadOnlyFile:
        file = std::make_unique<FileImage>(path, "rb");
        break;
      case Column::kMemory:
        memory = std::make_unique<ArrayImage>(original, path.c_str(), O_WRONLY);
        break;
      case Column::kMemoryNoWriteBack:
        memory = std::make_unique<ArrayImage>(original, dir.File("gone/col.img").c_str(),
                                              O_WRONLY);
        break;
    }
    ArrayImage dict(image.bytes);
    hx_img* imgs[] = {dict.img(), file ? file->img() : memory->img()};
    lx_handle* h = LX_Initialize(imgs, 2);
    ASSERT_NE(h, nullptr);

    const lx_value value = Number(kNew);
    const int32_t answer = c.key != nullptr ? LX_ChangeValue(h, c.key, 1, &value)
                                            : LX_ChangeValueByDN(h, c.dn, 1, &value);
    EXPECT_EQ(answer, c.want_answer);

    std::vector<uint8_t> want = original;
    if (c.changed) PutBits(&want, 3 * static_cast<uint64_t>(c.dn), 3, kNew);
    for (int32_t dn = 0; dn < 4; ++dn) {
      EXPECT_EQ(ColumnOneEntry(h, dn), dn == c.dn && c.changed ? kNew : static_cast<uint32_t>(dn + 1))
          << "dn " << dn;
    }
    if (memory) {
      EXPECT_TRUE(SameBytes(memory->bytes(), want));
    }
    EXPECT_EQ(LX_Deinitialize(h), c.want_close);

    // The column's own file: a file column at once, a memory column after
    // its write-back; one that has none keeps the change in memory.
    if (c.column == Column::kMemoryNoWriteBack) {
      EXPECT_TRUE(FileHolds(path, original));
      EXPECT_TRUE(SameBytes(memory->bytes(), want));
    } else {
      EXPECT_TRUE(FileHolds(path, want));
    }
  }
}

TEST(WritableColumn, ClosingGoesOnPastAFailedWriteBack) {
  const lexon_tools::Image image = FourKeys(2);
  TempDir dir;
  const std::string path2 = dir.File("col2.img");
  ASSERT_TRUE(WriteFile(path2, image.column_images[1]));
  ArrayImage dict(image.bytes);
  ArrayImage col1(image.column_images[0], dir.File("gone/col1.img").c_str(), O_WRONLY);
  ArrayImage col2(image.column_images[1], path2.c_str(), O_WRONLY);
  hx_img* imgs[] = {dict.img(), col1.img(), col2.img()};
  lx_handle* h = LX_Initialize(imgs, 3);
  ASSERT_NE(h, nullptr);
  const lx_value seven = Number(7);
  ASSERT_EQ(LX_ChangeValueByDN(h, 1, 1, &seven), 0);
  ASSERT_EQ(LX_ChangeValueByDN(h, 1, 2, &seven), 0);
  EXPECT_EQ(LX_Deinitialize(h), -1);
  std::vector<uint8_t> want = image.column_images[1];
  PutBits(&want, 3, 3, 7);
  EXPECT_TRUE(FileHolds(path2, want));
}

TEST(WritableColumn, WriteThatStorageRefusesAnswersFailure) {
  // Writes to /dev/full are taken into the stream's buffer and fail only
  // when they reach the device, as on a full disk.
  FILE* probe = std::fopen("/dev/full", "rb+");
  if (probe == nullptr) GTEST_SKIP() << "no /dev/full";
  std::fclose(probe);
  const lexon_tools::Image image = FourKeys(1);
  ArrayImage dict(image.bytes);
  FileImage col("/dev/full", "rb+");
  ASSERT_TRUE(col.ok());
  hx_img* imgs[] = {dict.img(), col.img()};
  lx_handle* h = LX_Initialize(imgs, 2);
  ASSERT_NE(h, nullptr);
  const lx_value five = Number(5);
  EXPECT_EQ(LX_ChangeValueByDN(h, 1, 1, &five), -1);
  EXPECT_EQ(LX_ChangeValue(h, "d", 1, &five), -1);
  LX_Deinitialize(h);
}

}  // namespace
}  // namespace lexon_test

// The executable's resources (icon group, version information, manifest),
// linked into this test executable from the same object as the program's, and
// read back through the Windows resource functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velloscape::shell {
namespace {

// Looks up a resource in this executable (null module) and returns a view of its bytes, or an
// empty view if it is absent. Resource memory stays mapped for the module's lifetime, so there is
// nothing to unlock or free.
std::string_view resource(LPCWSTR type, LPCWSTR name) {
  HRSRC found = ::FindResourceW(nullptr, name, type);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  return {static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(nullptr, found)};
}

#pragma pack(push, 2)
// One entry of an icon group resource. Packing to 2 makes it 14 bytes with no padding, so the
// entries can be copied straight from the data that follows the group's 6-byte header.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Reads four bytes as an unsigned big-endian number, the byte order PNG uses; e.g. bytes 00 00 01
// 00 give 256.
std::uint32_t big_endian(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 8 | static_cast<unsigned char>(p[3]);
}

TEST(ExecutableResources, IconGroup32512HoldsSixPngImagesInOrder) {
  std::string_view group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  // The header must be present before count is read from offset 4.
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(count, 6);
  // The header plus six 14-byte entries makes exactly 90 bytes, with nothing trailing.
  ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));
  const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
  for (WORD i = 0; i < count; ++i) {
    GroupEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    // A width byte of 0 stands for 256, the one size that does not fit in a byte.
    EXPECT_EQ(entry.width == 0 ? 256u : entry.width, sizes[i]);
    EXPECT_EQ(entry.bits, 32);
    // Each entry's id names the RT_ICON resource that holds the image, and the entry's byte count
    // must equal that resource's size.
    std::string_view image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytes);
    ASSERT_GE(image.size(), 24u);
    // The 8-byte PNG signature.
    EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << "image " << i;
    // After the signature comes the IHDR chunk's 4 length bytes and 4 type bytes, so the width
    // sits at offset 16 and the height at 20.
    EXPECT_EQ(big_endian(image.data() + 16), sizes[i]);  // IHDR width
    EXPECT_EQ(big_endian(image.data() + 20), sizes[i]);  // IHDR height
    // Eight bits per channel, true colour: RGBA for the images made from the
    // icon file's bitmaps, RGB for its 256-pixel PNG, which is taken as it is.
    EXPECT_EQ(image[24], 8);
    // Byte 24 is the bit depth and byte 25 the colour type: 6 is RGBA and 2 is RGB.
    EXPECT_TRUE(image[25] == 6 || (sizes[i] == 256 && image[25] == 2)) << int(image[25]);
  }
  // The system finds it as the application's icon.
  HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
  EXPECT_NE(icon, nullptr);
}

TEST(ExecutableResources, VersionInformation) {
  std::wstring self(MAX_PATH, L'\0');
  // GetModuleFileNameW returns the number of characters written, so the string is trimmed to the
  // path itself.
  self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(self.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(::GetFileVersionInfoW(self.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed block of numeric versions.
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, and each DWORD holds the higher part in its high word: (1,
  // 0) reads as 0.1, and (0, 5) below as 5.0, giving 0.1.5.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 5));  // .5.0
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 5));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Translation {
    WORD language, code_page;
  }* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
  // Language 0 and code page 1200 (0x04b0) together form "000004b0", the string table key queried
  // below.
  EXPECT_EQ(translation->language, 0x0000);
  EXPECT_EQ(translation->code_page, 1200);

  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"CompanyName", L"quelbrod"}, {L"FileDescription", L"Velloscape"}, {L"FileVersion", L"0.1.5"},
      {L"ProductName", L"Velloscape"}, {L"ProductVersion", L"0.1.5"}};
  for (const auto& [key, expected] : strings) {
    wchar_t* value = nullptr;
    std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    ASSERT_TRUE(::VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << query.size();
    EXPECT_EQ(std::wstring(value), expected);
  }
}

TEST(ExecutableResources, ManifestAsksForCommonControlsSixDpiAwarenessAndNoElevation) {
  // Manifest id 1 is the one the loader reads for an executable.
  std::string manifest(resource(RT_MANIFEST, MAKEINTRESOURCEW(1)));
  ASSERT_FALSE(manifest.empty());
  // These are substring checks, so attribute order and layout elsewhere do not matter, but each
  // fragment must appear exactly as written.
  for (const char* part : {R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
                           R"(processorArchitecture="*")", "<dpiAware", "true/pm</dpiAware>",
                           "PerMonitorV2</dpiAwareness>", R"(level="asInvoker")"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  // Neither elevated level may appear, so starting the program asks for no elevation.
  EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
  EXPECT_EQ(manifest.find("highestAvailable"), std::string::npos);
}

}  // namespace
}  // namespace velloscape::shell

/*
 * Builds small tables from streams compressed on the spot and looks entries up by key. A stream
 * that decodes completely gives its content, while an unknown key and a damaged stream both give
 * no value, so a caller cannot tell those two apart.
 */
#include "app/web/embedded_assets.h"
#include "brotli_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::app::web {
namespace {

using test::brotli_compress;

// Larger than several 4 KiB slices and not trivially compressible, so the decoder's input
// and output loops both turn over many times.
std::string mixed_bytes(std::size_t size) {
  std::string out;
  out.reserve(size);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps, so the overflow is well defined and each run gives the same
    // bytes. The top byte is used because the low bits of such a generator repeat after a short
    // cycle.
    state = state * 1103515245u + 12345u;
    out.push_back(i % 3 == 0 ? 'a' : static_cast<char>(state >> 24));
  }
  return out;
}

TEST(EmbeddedAssets, LooksUpExactKeysAndDecodesWholeStreams) {
  const std::string big = mixed_bytes(300'000);
  const std::string big_stream = brotli_compress(big);
  const std::string empty_stream = brotli_compress("");
  const std::string small_stream = brotli_compress("console.log(1)");
  const std::vector<EmbeddedAsset> table = {
      {"/assets/big.bin", big_stream},
      {"/empty.txt", empty_stream},
      {"/assets/a.js", small_stream},
  };
  const EmbeddedAssets assets(table);

  EXPECT_EQ(assets.lookup("/assets/big.bin"), big);
  // An empty file is still a value; nullopt here would mean that it is missing.
  EXPECT_EQ(assets.lookup("/empty.txt"), std::string());
  EXPECT_EQ(assets.lookup("/assets/a.js"), "console.log(1)");
  // Keys match exactly: no leading-slash, case or prefix leniency.
  EXPECT_EQ(assets.lookup("assets/a.js"), std::nullopt);
  EXPECT_EQ(assets.lookup("/assets/A.js"), std::nullopt);
  EXPECT_EQ(assets.lookup("/assets/a.j"), std::nullopt);
  EXPECT_EQ(assets.lookup("/missing"), std::nullopt);
}

TEST(EmbeddedAssets, StreamsThatDoNotDecodeCountAsMissing) {
  const std::string good = brotli_compress(mixed_bytes(20'000));
  // "empty" has no bytes at all, unlike the stream of an empty text above, which does decode. With
  // "xyz" appended, the stream itself is complete, but the leftover bytes must make it fail.
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"garbage", "\xff\xff\xff\xff not brotli at all"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"trailing bytes", good + "xyz"},
  };
  for (const auto& [name, stream] : broken) {
    const std::vector<EmbeddedAsset> table = {{"/x.js", stream}};
    EXPECT_EQ(EmbeddedAssets(table).lookup("/x.js"), std::nullopt) << name;
  }
}

} // namespace
} // namespace zorlan::app::web

/*
 * Finds an interface file by its exact key and decompresses it anew on each lookup. The index
 * holds only views into the table, and a hit is passed to the brotli decoder, which returns either
 * the complete text or nothing. No decoded bytes are cached.
 */
#include "app/web/embedded_assets.h"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <cstdint>
#include <memory>

namespace zorlan::app::web {
namespace {

constexpr std::size_t kChunkSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

EmbeddedAssets::EmbeddedAssets(std::span<const EmbeddedAsset> table) {
  index_.reserve(table.size());
  for (const EmbeddedAsset& asset : table) {
    // emplace keeps the first entry if a key occurs twice.
    index_.emplace(asset.key, asset.brotli);
  }
}

std::optional<std::string> EmbeddedAssets::lookup(std::string_view key) const {
  const auto found = index_.find(key);
  if (found == index_.end()) {
    return std::nullopt;
  }
  return brotli_decode(found->second);
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kChunkSize> output{};
  std::size_t consumed = 0;
  // Input is fed in bounded slices so the decoder never sees the whole table entry at once.
  while (true) {
    const std::size_t slice = std::min(kChunkSize, stream.size() - consumed);
    std::size_t available_in = slice;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data() + consumed);
    // This starting value only gets the inner loop entered; the loop then empties the fixed buffer
    // as often as one input slice fills it.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      std::size_t available_out = output.size();
      std::uint8_t* next_out = output.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    }
    // available_in now holds what the decoder left unread, so only the bytes it took are counted.
    consumed += slice - available_in;
    switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      // Bytes after the end of the stream mean the entry is not one brotli stream.
      if (consumed != stream.size()) {
        return std::nullopt;
      }
      return out;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      // No input is left but the decoder wants more. Without this exit the next slice would be
      // empty and the loop would never end; an empty stream also stops here.
      if (consumed == stream.size()) {
        return std::nullopt; // truncated
      }
      break;
    default:
      return std::nullopt;
    }
  }
}

} // namespace zorlan::app::web

/*
 * Decides from the first bytes of a WebM file whether its first video track is VP9 with alpha.
 * check_vp9_with_alpha() has read_first_video_track() load the head of the file;
 * first_video_track() then checks the signature and document type, steps through the Segment's
 * children to Tracks, and hands that element to video_track_in(). From there each level is read by
 * a callback given to each_child(), which returns true to go on, false to stop early, or an error
 * that ends the whole read. All offsets are positions in the file, which the head shares because
 * it starts at byte 0.
 */
#include "pet_assets/keying/webm_alpha.h"

#include "core/files.h"
#include "pet_assets/keying/ebml_head.h"

#include <fmt/format.h>
#include <optional>

namespace zorlan::pet_assets::video_key {
namespace {

// A file opens with the EBML header's ID.
constexpr std::string_view kEbmlSignature = "\x1A\x45\xDF\xA3";
// Element IDs as written, marker bits included.
constexpr std::uint32_t kDocTypeId = 0x4282;
// The leading bits of an ID's first byte give its length, which is why these constants differ in
// width: 0xAE starts with bit 1 and takes one byte, 0x53C0 starts with 01 and takes two,
// 0x18538067 starts with 0001 and takes four.
constexpr std::uint32_t kSegmentId = 0x18538067;
constexpr std::uint32_t kTracksId = 0x1654AE6B;
constexpr std::uint32_t kClusterId = 0x1F43B675;
constexpr std::uint32_t kTrackEntryId = 0xAE;
constexpr std::uint32_t kTrackTypeId = 0x83;
constexpr std::uint32_t kCodecIdId = 0x86;
constexpr std::uint32_t kVideoId = 0xE0;
constexpr std::uint32_t kAlphaModeId = 0x53C0;

constexpr std::uint64_t kVideoTrackType = 1;

// Stops at the first document type it meets. The text is kept in an optional so that a header
// without one gets a different error from a header with the wrong one.
core::Status check_doc_type(const EbmlHead& head, const EbmlElement& ebml) {
  std::optional<std::string> doc_type;
  const core::Status read =
      each_child(head, ebml, [&](const EbmlElement& child) -> core::Result<bool> {
        if (child.id != kDocTypeId) {
          return true;
        }
        core::Result<std::string> text = head.string_value(child);
        if (!text) {
          return core::err(text.error());
        }
        doc_type = std::move(*text);
        return false;
      });
  if (!read) {
    return read;
  }
  if (!doc_type) {
    return core::err("the EBML header names no document type");
  }
  if (*doc_type != "webm") {
    return core::err(fmt::format("the document type is \"{}\", not webm", *doc_type));
  }
  return {};
}

// What one TrackEntry says; `type` stays empty when it names none.
struct TrackFacts {
  std::optional<std::uint64_t> type;
  WebmVideoTrack video;
};

// A Video element without AlphaMode leaves the field at its default of 0, which later counts as no
// alpha; other settings are passed over.
core::Status read_video_settings(const EbmlHead& head, const EbmlElement& video,
                                 TrackFacts& facts) {
  return each_child(head, video, [&](const EbmlElement& setting) -> core::Result<bool> {
    if (setting.id == kAlphaModeId) {
      const core::Result<std::uint64_t> mode = head.unsigned_value(setting);
      if (!mode) {
        return core::err(mode.error());
      }
      facts.video.alpha_mode = *mode;
    }
    return true;
  });
}

// Reads every child instead of stopping once the type is known, because the type, codec and video
// settings may come in any order. Facts are therefore gathered for audio tracks too, and the
// caller discards them.
core::Result<TrackFacts> track_facts(const EbmlHead& head, const EbmlElement& entry) {
  TrackFacts facts;
  const core::Status read =
      each_child(head, entry, [&](const EbmlElement& child) -> core::Result<bool> {
        if (child.id == kTrackTypeId) {
          const core::Result<std::uint64_t> type = head.unsigned_value(child);
          if (!type) {
            return core::err(type.error());
          }
          facts.type = *type;
        } else if (child.id == kCodecIdId) {
          core::Result<std::string> codec = head.string_value(child);
          if (!codec) {
            return core::err(codec.error());
          }
          facts.video.codec_id = std::move(*codec);
        } else if (child.id == kVideoId) {
          if (core::Status video = read_video_settings(head, child, facts); !video) {
            return core::err(video.error());
          }
        }
        return true;
      });
  if (!read) {
    return core::err(read.error());
  }
  return facts;
}

core::Result<WebmVideoTrack> video_track_in(const EbmlHead& head, const EbmlElement& tracks) {
  std::optional<WebmVideoTrack> found;
  const core::Status read =
      each_child(head, tracks, [&](const EbmlElement& child) -> core::Result<bool> {
        if (child.id != kTrackEntryId) {
          return true;
        }
        core::Result<TrackFacts> facts = track_facts(head, child);
        if (!facts) {
          return core::err(facts.error());
        }
        // An empty optional compares unequal to 1, so an entry that names no type is skipped just
        // like an audio track.
        if (facts->type != kVideoTrackType) {
          return true;
        }
        found = std::move(facts->video);
        return false;
      });
  if (!read) {
    return core::err(read.error());
  }
  if (!found) {
    return core::err("the Tracks hold no video track");
  }
  return std::move(*found);
}

} // namespace

core::Result<WebmVideoTrack> first_video_track(std::string_view head, std::uint64_t file_size) {
  const EbmlHead ebml_head(head, file_size);
  if (file_size < kEbmlSignature.size() || !head.starts_with(kEbmlSignature)) {
    return core::err("not a WebM file: no EBML header");
  }
  const core::Result<EbmlElement> ebml = ebml_head.element_at(0, file_size);
  if (!ebml) {
    return core::err(ebml.error());
  }
  if (core::Status doc_type = check_doc_type(ebml_head, *ebml); !doc_type) {
    return core::err(doc_type.error());
  }
  // The Segment must start exactly where the EBML header ends. If the four ID bytes are followed
  // by the size byte 0x9F (marker bit 0x80 plus 31), the data runs from byte 5 to 35 and the
  // Segment is expected at byte 36.
  const core::Result<EbmlElement> segment = ebml_head.element_at(ebml->end(), file_size);
  if (!segment) {
    return core::err(segment.error());
  }
  if (segment->id != kSegmentId) {
    return core::err(
        fmt::format("element {:X} follows the EBML header instead of a Segment", segment->id));
  }
  for (std::uint64_t at = segment->data; at < segment->end();) {
    // Bounded by the Segment's end rather than the file's, so a child cannot claim bytes beyond
    // its parent.
    const core::Result<EbmlElement> child = ebml_head.element_at(at, segment->end());
    if (!child) {
      return core::err(child.error());
    }
    if (child->id == kTracksId) {
      return video_track_in(ebml_head, *child);
    }
    // Clusters hold the media data. Tracks placed behind one are not searched for, even if they
    // would lie within the bytes read.
    if (child->id == kClusterId) {
      return core::err("a Cluster comes before the Tracks");
    }
    at = child->end();
  }
  return core::err("the Segment has no Tracks");
}

core::Result<WebmVideoTrack> read_first_video_track(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t file_size = std::filesystem::file_size(file, ec);
  if (ec) {
    return core::err(fmt::format("failed to read {}: {}", core::path_to_string(file),
                                 core::error_code_text(ec)));
  }
  const core::Result<std::string> head = core::read_file(file, kWebmHeaderReadLimit);
  if (!head) {
    return core::err(
        fmt::format("failed to read {}: {}", core::path_to_string(file), head.error()));
  }
  // A file that shrank while it was read ends where the reading did.
  const std::size_t got = head->size();
  // A read shorter than the limit reached the end of the file, so its length is the more recent
  // size: 50,000 bytes reported but 40,000 read gives 40,000. A 5 MB file fills all 65,536 bytes
  // and keeps the reported size.
  return first_video_track(*head, got < kWebmHeaderReadLimit ? got : file_size);
}

core::Status check_vp9_with_alpha(const std::filesystem::path& movie) {
  const core::Result<WebmVideoTrack> track = read_first_video_track(movie);
  if (!track) {
    return core::err("keyed movie is not a readable WebM: " + track.error());
  }
  // The codec is judged before the alpha flag, so a VP8 movie is reported as the wrong codec
  // whether or not it carries alpha.
  if (track->codec_id != "V_VP9") {
    return core::err(fmt::format("keyed movie is not VP9 but {}", track->codec_id));
  }
  if (track->alpha_mode != 1) {
    return core::err("keyed movie does not contain an alpha channel");
  }
  return {};
}

} // namespace zorlan::pet_assets::video_key

/*
 * Uploads one confined regular file to the storage service and answers with its object name,
 * download link and hash. The identity and folder are checked before the file is opened, and type
 * and size are then read from the open descriptor. The content is copied into a sealed memory file
 * while it is hashed, and that copy, not the original, is what the request streams. The size is
 * checked twice, before the copy and after it, because the file may grow in between. The reply is
 * built only after a 2xx status and a body that carries a download token.
 */
#include "device/upload.h"

#include "core/http_client.h"
#include "core/json.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "device/upload_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace json = core::json;

constexpr std::string_view kNeedsUser = "fs.upload needs a signed-in Firebase user and a storage bucket";

DeviceFsError invalid(std::string message) {
  return {codes::kInvalidArgs, std::move(message)};
}

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The bucket and the uid go into the URL and the object's name: only names that cannot
// change either's shape.
bool is_bucket_name(std::string_view bucket) {
  // Punctuation is refused in first place only: "a.b" passes and ".ab" does not.
  auto allowed = [](char c, bool first) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return alnum || (!first && (c == '.' || c == '_' || c == '-'));
  };
  if (bucket.empty() || !allowed(bucket.front(), true)) {
    return false;
  }
  for (const char c : bucket) {
    if (!allowed(c, false)) {
      return false;
    }
  }
  return true;
}

bool is_uid(std::string_view uid) {
  if (uid.empty() || uid.size() > 128) {
    return false;
  }
  // No slash or dot can pass, so the uid stays exactly one segment of "users/{uid}/...".
  for (const char c : uid) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

std::optional<DeviceFsError> check_folder(std::string_view folder) {
  if (folder.empty()) {
    return invalid("folder must not be empty");
  }
  // ".." is refused anywhere in the name, so "a..b" fails too, not just a bare "..".
  if (folder.find('/') != std::string_view::npos || folder.find("..") != std::string_view::npos) {
    return invalid(fmt::format("folder must be one path segment: {}", folder));
  }
  // The cast to unsigned lets bytes from 0x80 up pass, so folder names in UTF-8 are accepted.
  for (const char c : folder) {
    if (is_control(static_cast<unsigned char>(c))) {
      return invalid("folder must not contain control characters");
    }
  }
  return std::nullopt;
}

// Lets unique_ptr free the digest context on every return path of copy_and_hash.
struct EvpFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The bytes to send, in memory once: a sealed anonymous file that the request streams from,
// so the hash is over exactly the bytes that go out even when the original changes meanwhile.
struct ReadCopy {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::string sha256;
};

// Reads at most `max_bytes` + 1 bytes, hashing them into the copy; a size above `max_bytes`
// tells the caller the file grew past the limit.
FsResult<ReadCopy> copy_and_hash(int source, std::uint64_t max_bytes) {
  // Without MFD_ALLOW_SEALING the kernel refuses seals on a memory file, so the flag has to be
  // given at creation.
  UniqueFd copy(::memfd_create("upload", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  std::unique_ptr<EVP_MD_CTX, EvpFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return core::err_with(DeviceFsError::internal("SHA-256 is unavailable"));
  }
  // One byte past the limit is enough to prove the file is too large: with max_bytes 10, a 50-byte
  // file stops at size 11. The maximum value is kept as it is, since adding 1 would wrap to 0 and
  // nothing would be read.
  const std::uint64_t limit = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  std::array<char, 1 << 16> buffer{};
  ReadCopy out;
  while (out.size < limit) {
    // Near the end the request shrinks to what is left of the limit, so out.size never passes it.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - out.size));
    const ssize_t got = ::read(source, buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    if (got == 0) {
      break;
    }
    // A write may take fewer bytes than offered, so the rest of the buffer is offered again before
    // the next read.
    for (ssize_t written = 0; written < got;) {
      const ssize_t w = ::write(copy.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
      if (w < 0) {
        if (errno == EINTR) {
          continue;
        }
        return core::err_with(DeviceFsError::from_errno(errno));
      }
      written += w;
    }
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got));
    out.size += static_cast<std::uint64_t>(got);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0x3A becomes "3a". The 32 bytes of SHA-256 give 64 characters.
    out.sha256.push_back(kHex[digest[i] >> 4]);
    out.sha256.push_back(kHex[digest[i] & 0x0F]);
  }
  ::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  // The writes left the offset at the end of the copy, so it is rewound for the reader that gets
  // the descriptor.
  if (::lseek(copy.get(), 0, SEEK_SET) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  out.fd = std::move(copy);
  return out;
}

// Takes the text from error.message in the body when it is there. A body of another shape,
// including the null value used for unparsable JSON, keeps the general message.
DeviceFsError rejection(int status, const json::Value& body) {
  std::string message = "upload rejected";
  if (body.is_object()) {
    if (const json::Value* error = body.find("error"); error != nullptr && error->is_object()) {
      if (const json::Value* text = error->find("message"); text != nullptr && text->is_string()) {
        message = text->as_string();
      }
    }
  }
  // 401 and 403 point to the sign-in or its rights, and 413 to the size. Other statuses are
  // reported as internal.
  const std::string_view code = status == 401 || status == 403 ? codes::kPermissionRequired
                                : status == 413                ? codes::kTooLarge
                                                               : codes::kInternal;
  return {code, fmt::format("Firebase Storage {}: {}", core::status_text(status), message)};
}

} // namespace

FsResult<std::string> device_fs_upload(const FsUploadArgs& args, const Confinement& confinement,
                                       const UploadIdentity& identity,
                                       const UploadOptions& options) {
  // An empty part means no usable sign-in and is answered as unsupported, before the format checks
  // below could call it an invalid argument.
  if (identity.bucket.empty() || identity.uid.empty() || identity.id_token.empty()) {
    return core::err_with(DeviceFsError{codes::kUnsupported, std::string(kNeedsUser)});
  }
  if (!is_bucket_name(identity.bucket)) {
    return core::err_with(invalid("bucket must be lower-case letters, digits, \".\", \"_\" or \"-\""));
  }
  if (!is_uid(identity.uid)) {
    return core::err_with(invalid("uid must be 1 to 128 letters, digits, \"-\" or \"_\""));
  }
  if (auto refused = check_folder(args.folder)) {
    return core::err_with(std::move(*refused));
  }
  auto resolved = confinement.resolve(args.path);
  if (!resolved) {
    return core::err_with(resolved.error());
  }
  // Non-blocking, so that a pipe standing at the name cannot hold the call.
  auto fd = confinement.open(resolved->root, resolved->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY,
                             args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  // The type and size come from the open descriptor, not the path, so they describe the very file
  // that is read later.
  struct stat st{};
  if (::fstat(fd->get(), &st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kNotAFile, fmt::format("{} is not a regular file", args.path)});
  }
  // Shared by both size checks, so they answer with the same code and wording.
  const auto too_large = [&](std::uint64_t size) {
    return DeviceFsError{codes::kTooLarge,
                         fmt::format("{} is {} bytes, limit {}", args.path, size, args.max_bytes)};
  };
  // Refuses a large file before any of it is copied into memory. The size can still change
  // afterwards, so the copy is checked again.
  if (static_cast<std::uint64_t>(st.st_size) > args.max_bytes) {
    return core::err_with(too_large(static_cast<std::uint64_t>(st.st_size)));
  }
  const std::string shown = confinement.display()(resolved->path);
  const std::string final_name = resolved->path.filename().string();
  // A missing name or one that is not valid UTF-8 becomes "file" before the other characters are
  // mapped.
  const std::string name =
      safe_file_name(final_name.empty() || !core::is_valid_utf8(final_name) ? "file" : final_name);
  core::Clock& clock = options.clock != nullptr ? *options.clock : core::system_clock();
  // The time in milliseconds keeps uploads of the same name at different moments apart, as in
  // users/u1/agent-inbox/1700000000000-a.txt.
  const std::string object = fmt::format("users/{}/{}/{}-{}", identity.uid, args.folder,
                                         clock.wall_ms(), name);
  const std::string_view content_type = guess_content_type(resolved->path.string());

  if (options.before_read) {
    options.before_read(resolved->path);
  }
  // The read reopens nothing: the descriptor checked above is the one read.
  ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
  auto copy = copy_and_hash(fd->get(), args.max_bytes);
  if (!copy) {
    return core::err_with(copy.error());
  }
  if (copy->size > args.max_bytes) {
    // It grew after the size check: refuse it rather than send an unbounded file.
    struct stat now{};
    // The read stopped just past the limit, so the current file size is the better figure for the
    // message. With limit 10 and a file now at 50 bytes it says 50; if the file has shrunk to 5
    // again, it says the 11 that were read.
    const std::uint64_t grown =
        ::fstat(fd->get(), &now) == 0
            ? std::max(static_cast<std::uint64_t>(now.st_size), copy->size)
            : copy->size;
    return core::err_with(too_large(grown));
  }

  // The slashes of the object name become %2F here, so the whole name fits in one segment of the
  // download link and in one query value.
  const std::string encoded = percent_encode_object(object);
  const std::string bucket = percent_encode_object(identity.bucket);
  core::HttpClientOptions client_options;
  client_options.timeout = options.timeout;
  auto client = core::HttpClient::create(client_options);
  if (!client) {
    return core::err_with(DeviceFsError::internal(client.error()));
  }
  const core::HttpHeader headers[] = {
      {"Authorization", "Firebase " + identity.id_token},
      {"Content-Type", std::string(content_type)},
  };
  auto response =
      client->post_stream(fmt::format("{}/v0/b/{}/o?uploadType=media&name={}", options.base_url,
                                      bucket, encoded),
                          headers, copy->fd.get(), copy->size);
  // No response at all is handled here. A response with an error status goes through rejection
  // below.
  if (!response) {
    return core::err_with(DeviceFsError::internal(fmt::format("upload failed: {}", response.error())));
  }
  // A body that is not JSON becomes a null value instead of an error, so the status is still
  // judged and a failed upload reports its HTTP status.
  auto parsed = json::parse(response->body);
  const json::Value body = parsed ? std::move(*parsed) : json::Value();
  if (response->status < 200 || response->status > 299) {
    return core::err_with(rejection(response->status, body));
  }
  // Without a token no download link can be built, so this is answered as an error although the
  // status was a success.
  const json::Value* tokens = body.is_object() ? body.find("downloadTokens") : nullptr;
  if (tokens == nullptr || !tokens->is_string()) {
    return core::err_with(
        DeviceFsError::internal("upload succeeded but no downloadTokens in response"));
  }
  const std::string& all = tokens->as_string();
  // The field may list several tokens separated by commas, and the first is used: "t1,t2" gives
  // "t1". With no comma, find returns npos and substr keeps the whole text.
  const std::string token = all.substr(0, all.find(','));

  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("path");
  w.string(shown);
  w.key("objectPath");
  // The reply carries the plain object name, while the link below uses the encoded one.
  w.string(object);
  w.key("downloadUrl");
  w.string(fmt::format("{}/v0/b/{}/o/{}?alt=media&token={}", options.base_url, bucket, encoded,
                       token));
  w.key("size");
  // The size is that of the copy, so it matches the hash and the bytes sent even if the file
  // changed after the first check.
  w.unsigned_integer(copy->size);
  w.key("sha256");
  w.string(copy->sha256);
  w.key("contentType");
  w.string(content_type);
  w.end_object();
  return out;
}

} // namespace zorlan::device

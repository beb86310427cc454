/*
 * Exercises text recognition from the path and grant checks to the JSON answer. Most tests call
 * device_fs_ocr, which hands the document to a child process: a PDF with enough text of its own is
 * read directly, while thin PDFs and pictures are recognised from pixels. Where a test must
 * replace the clock or the recogniser, it calls recognise_document or read_document in its own
 * process instead. Documents are made on the spot by a small PDF writer or by ImageMagick's
 * convert, which must be installed.
 */
#include "core/json_read.h"
#include "core/text.h"
#include "device/device_fixture.h"
#include "device/document_text.h"
#include "device/ocr_tool.h"
#include "device/pdf_text.h"
#include "support/fake_program.h"
#include "support/pdf_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorlan::device {
namespace {

namespace json = core::json;
using core::ascii_lowercase;
using Pages = std::vector<std::vector<std::string>>;

// The text recognition child as the application starts it (itself, with the argument).
TextRecognitionProgram child() {
  // The build supplies the path of the child program, and the argument puts it in text recognition
  // mode.
  return {ZORLAN_DEVICE_TEST_CHILD, {std::string(kTextRecognitionArgument)}};
}

class OcrTest : public test::DeviceFixture {
protected:
  // Returns the raw result, for tests that expect a failure or compare the exact JSON. The default
  // of 30 pages equals the one read_fs_ocr_args fills in.
  FsResult<std::string> ocr(const std::string& path, std::uint32_t max_pages = 30) {
    return device_fs_ocr({path, max_pages}, documents(), child());
  }
  json::Value ocr_json(const std::string& path, std::uint32_t max_pages = 30) {
    return test::answer(ocr(path, max_pages));
  }
  // `radical` is a code point in hex that the writer maps the page's letters to; null leaves the
  // text as it is.
  void pdf(const std::string& name, const Pages& pages, const char* radical = nullptr) {
    write(docs() / name, test::make_pdf(pages, radical));
  }
  // A picture of `lines` in black on white, drawn by ImageMagick.
  void picture(const std::string& name, const std::vector<std::string>& lines) {
    std::vector<std::string> argv{"convert", "-size", "900x220",    "xc:white",
                                  "-fill",   "black", "-pointsize", "56"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Baselines are 80 pixels apart, at 90 and 170 for two lines. A third would land at 250,
      // below the 220-pixel canvas.
      argv.insert(argv.end(), {"-annotate", fmt::format("+30+{}", 90 + 80 * i), lines[i]});
    }
    argv.push_back((docs() / name).string());
    ASSERT_EQ(test::run_tool(argv).exit_code, 0);
  }
};

// n pages, each with one line of `chars` letters.
Pages pages_of(std::vector<std::size_t> chars) {
  Pages pages;
  for (std::size_t n : chars) {
    pages.push_back({std::string(n, 'K')});
  }
  return pages;
}

TEST_F(OcrTest, PathAndFileChecks) {
  write(docs() / "notes.txt", "plain text");
  write(docs() / "README", "plain text");
  // A directory with a .pdf name passes the extension check, so it reaches the check for a regular
  // file.
  std::filesystem::create_directories(docs() / "folder.pdf");
  write(outside() / "secret.pdf", test::make_pdf(pages_of({20})));
  const std::pair<std::string, std::string> cases[] = {
      {"~/Documents/notes.txt", "unsupported: .txt is not a PDF or image \u2014 use fs.read"},
      {"~/Documents/README", "unsupported: . is not a PDF or image \u2014 use fs.read"},
      {"~/Documents/folder.pdf", "not_a_file: ~/Documents/folder.pdf is not a regular file"},
      {"~/Documents/missing.pdf", "not_found"},
  };
  for (const auto& [path, expected] : cases) {
    // Only the start of each message is compared, so "not_found" matches whatever detail follows
    // it.
    EXPECT_EQ(test::failure(ocr(path)).substr(0, expected.size()), expected) << path;
  }
  EXPECT_EQ(test::failure(ocr((outside() / "secret.pdf").string())).substr(0, 19),
            "permission_required");
}

TEST_F(OcrTest, ReadsTheTextLayerWhenItHoldsEnough) {
  // The upper-case extension must be accepted. Two lines on the first page and one on the second
  // give the line count of 3, and a confidence of exactly 1.0 marks text taken from the PDF
  // itself.
  pdf("Report.PDF", {{"Quarterly figures", "second line"}, {"Page two text"}});
  const auto answer = ocr_json("~/Documents/Report.PDF");
  EXPECT_EQ(answer.find("text")->as_string(), "Quarterly figures\nsecond line\nPage two text");
  EXPECT_EQ(answer.find("lineCount")->as_uint(), 3U);
  EXPECT_EQ(answer.find("confidence")->as_float(), 1.0);
  EXPECT_FALSE(answer.find("truncated")->as_bool());
  EXPECT_EQ(answer.as_object().size(), 4U) << "the source is not passed on";

  // A link inside the grant is read through its target.
  std::filesystem::create_symlink(docs() / "Report.PDF", docs() / "link.pdf");
  EXPECT_EQ(ocr_json("~/Documents/link.pdf").find("text")->as_string(),
            answer.find("text")->as_string());
}

TEST_F(OcrTest, ThePageLimit) {
  pdf("two.pdf", {{"First page words"}, {"Second page words"}});
  const auto one = ocr_json("~/Documents/two.pdf", 0);
  EXPECT_EQ(one.find("text")->as_string(), "First page words") << "0 reads one page";
  EXPECT_TRUE(one.find("truncated")->as_bool());

  // Each page holds twelve letters K, so counting them tells how many pages were read: 30 × 12 =
  // 360 of the 600 in the file.
  pdf("fifty.pdf", pages_of(std::vector<std::size_t>(50, 12)));
  const auto fifty = ocr_json("~/Documents/fifty.pdf");
  EXPECT_TRUE(fifty.find("truncated")->as_bool());
  EXPECT_EQ(std::count(fifty.find("text")->as_string().begin(),
                       fifty.find("text")->as_string().end(), 'K'),
            30 * 12);

  // One page more than the hard limit, so that a request for 500 pages is cut to 200 and the
  // answer must say it is truncated.
  pdf("many.pdf", pages_of(std::vector<std::size_t>(201, 10)));
  const auto many = ocr_json("~/Documents/many.pdf", 500);
  EXPECT_TRUE(many.find("truncated")->as_bool());
  EXPECT_EQ(
      std::count(many.find("text")->as_string().begin(), many.find("text")->as_string().end(), 'K'),
      200 * 10)
      << "500 reads at most 200 pages";
}

TEST_F(OcrTest, ThinTextLayersAreRecognisedFromThePages) {
  // Ten letters on each of three pages are enough for the text layer to be used. The next document
  // has 10, 9 and 8 letters, spaces left out, and falls short.
  pdf("thirty.pdf", pages_of({10, 10, 10}));
  const auto layer = ocr_json("~/Documents/thirty.pdf");
  EXPECT_EQ(layer.find("confidence")->as_float(), 1.0);
  EXPECT_EQ(layer.find("text")->as_string(), "KKKKKKKKKK\nKKKKKKKKKK\nKKKKKKKKKK");

  pdf("twenty-nine.pdf", {{"HELLO WORLD"}, {"QUIET HOUR"}, {"BLUE KITE"}}); // 29 letters
  const auto recognised = ocr_json("~/Documents/twenty-nine.pdf");
  // The text layer gives exactly 1.0, so a value strictly between 0 and 1 shows that the pages
  // were rendered and recognised.
  EXPECT_LT(recognised.find("confidence")->as_float(), 1.0);
  EXPECT_GT(recognised.find("confidence")->as_float(), 0.0);
  const std::string text = recognised.find("text")->as_string();
  for (const char* word : {"HELLO", "WORLD", "QUIET", "HOUR", "BLUE", "KITE"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "one line per page: " << text;
}

TEST_F(OcrTest, RadicalsInTheTextLayerBecomeIdeographs) {
  // The ten letters A are drawn as the radical U+2F08, which looks like the ideograph U+4EBA but
  // is a different character. Without the conversion, a search for the ordinary character would
  // miss this text.
  pdf("radicals.pdf", {{"AAAAAAAAAA"}}, "2F08"); // KANGXI RADICAL MAN
  const std::string text = ocr_json("~/Documents/radicals.pdf").find("text")->as_string();
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    expected += "\u4EBA";
  }
  // Each ideograph takes three bytes in UTF-8, so this compares the first 30 bytes.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_EQ(text.find("\u2F08"), std::string::npos);
}

TEST_F(OcrTest, EmptyDocumentsAndPictures) {
  pdf("empty.pdf", {});
  // A document without pages is a success with empty text, not a failure. The exact string also
  // fixes the key order.
  EXPECT_EQ(*ocr("~/Documents/empty.pdf"),
            R"({"text":"","lineCount":0,"confidence":0.0,"truncated":false})");
  ASSERT_EQ(
      test::run_tool({"convert", "-size", "300x200", "xc:white", (docs() / "blank.png").string()})
          .exit_code,
      0);
  EXPECT_EQ(*ocr("~/Documents/blank.png"),
            R"({"text":"","lineCount":0,"confidence":0.0,"truncated":false})");
}

TEST_F(OcrTest, RecognisesTheWordsOfAPicture) {
  picture("words.png", {"Quiet harbour lights", "seven blue kites"});
  const auto answer = ocr_json("~/Documents/words.png");
  // The Chinese models share the work and may lift a letter's case.
  EXPECT_EQ(ascii_lowercase(answer.find("text")->as_string()),
            "quiet harbour lights\nseven blue kites");
  EXPECT_EQ(answer.find("lineCount")->as_uint(), 2U);
  // Recognition scores are not exact numbers, so the test sets bounds instead of a value.
  EXPECT_GT(answer.find("confidence")->as_float(), 0.5);
  EXPECT_LE(answer.find("confidence")->as_float(), 1.0);
}

TEST_F(OcrTest, UndecodableFiles) {
  // The heic extension is accepted as a picture, so this file fails at decoding and not with the
  // "unsupported" answer that notes.txt gets.
  write(docs() / "photo.heic", "....ftypheic");
  write(docs() / "broken.png", "not a picture");
  write(docs() / "broken.pdf", "%PDF-1.4 nothing else");
  EXPECT_EQ(test::failure(ocr("~/Documents/photo.heic")),
            "internal: ocr failed: cannot decode image");
  EXPECT_EQ(test::failure(ocr("~/Documents/broken.png")),
            "internal: ocr failed: cannot decode image");
  EXPECT_EQ(test::failure(ocr("~/Documents/broken.pdf")),
            "internal: ocr failed: cannot open PDF (encrypted or damaged?)");
}

TEST_F(OcrTest, TheDeadlineStopsRecognition) {
  picture("words.png", {"Quiet harbour lights", "seven blue kites"});
  // The clock jumps past the limit right after the deadline is set; recognition then reads it
  // from the engine's progress reports.
  auto calls = std::make_shared<std::atomic<int>>(0);
  const auto start = std::chrono::steady_clock::now();
  // The first reading returns the start, and each later one is 111 s on, just past the 110 s
  // limit. The counter is shared by pointer so that copies of this clock count together.
  auto late = [calls, start] { return ++*calls == 1 ? start : start + std::chrono::seconds(111); };
  const auto recognise = [&](const std::string& name, std::string_view extension) {
    // Each document needs the count back at zero, or its deadline would be set from the late time
    // and not pass.
    calls->store(0);
    const OcrDeadline deadline(kOcrTimeLimit, late);
    // Runs in the test's own process, because a replaced clock cannot be handed to the child.
    return recognise_document(test::read_text(docs() / name), extension, 30, deadline);
  };
  EXPECT_EQ(test::failure(recognise("words.png", "png")), "timeout: ocr exceeded 110s");
  // One reading sets the deadline, so more than two in total means the clock was read repeatedly
  // after that.
  EXPECT_GT(calls->load(), 2) << "the progress monitor consulted the clock";

  // One letter per page is too thin a text layer, so these pages have to be rendered and
  // recognised, which is where the deadline applies.
  pdf("scanned.pdf", pages_of({1, 1}));
  EXPECT_EQ(test::failure(recognise("scanned.pdf", "pdf")), "timeout: ocr exceeded 110s");
}

// Sizes are bounded before anything is decoded: a picture by what its header claims, a page by
// the pixels it is rendered to, the file by its length.
TEST_F(OcrTest, WhatIsDecodedIsBoundedBeforeDecoding) {
  // A PNG header that claims 100000 × 100000 pixels, with nothing behind it.
  std::string claims_huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Appends width, then height, each as four bytes with the highest first, as PNG stores them:
  // 100000 is 0x000186A0, so 00 01 86 A0.
  for (std::uint32_t side : {100000U, 100000U}) {
    for (int shift : {24, 16, 8, 0}) {
      claims_huge += static_cast<char>((side >> shift) & 0xFF);
    }
  }
  // Ends the header with bit depth 8 and four zero fields, then four bytes in the checksum's
  // place. The explicit lengths are needed because a plain literal would stop at its first zero
  // byte.
  claims_huge += std::string("\x08\x00\x00\x00\x00", 5) + std::string(4, '\0');
  claims_huge += std::string(64, '\0'); // what a reader of the header expects to follow
  write(docs() / "huge.png", claims_huge);
  EXPECT_EQ(test::failure(ocr("~/Documents/huge.png")),
            "internal: ocr failed: image is too large to read");

  // A page that claims to be 2000 × 200000 points is rendered within the page bound.
  std::string tall = test::make_pdf(pages_of({1}));
  const std::string box = "/MediaBox [0 0 612 792]";
  if (const auto at = tall.find(box); at != std::string::npos) {
    tall.replace(at, box.size(), "/MediaBox [0 0 2000 200000]");
  }
  std::vector<std::pair<int, int>> rendered;
  const OcrDeadline deadline(kOcrTimeLimit);
  // The recogniser passed in only records the size of each rendered picture and returns no lines,
  // so the bound is checked without running the engine. The page's single letter is too little
  // text, which forces the rendering.
  auto read = read_document(
      tall, "pdf", 1,
      [&](Pix* picture, int) -> FsResult<RecognisedLines> {
        rendered.emplace_back(pixGetWidth(picture), pixGetHeight(picture));
        return RecognisedLines{};
      },
      deadline);
  ASSERT_TRUE(read) << test::failure(read);
  ASSERT_EQ(rendered.size(), 1U);
  // Rounding to whole pixels may go slightly over, hence the 1 % on the area and the one pixel on
  // the side. The cast makes the product a double, which cannot overflow as an int could.
  EXPECT_LE(static_cast<double>(rendered[0].first) * rendered[0].second, kMostPagePixels * 1.01);
  EXPECT_LE(rendered[0].second, kMostPageSide + 1);

  // Larger than text recognition reads: refused before a byte is read.
  {
    UniqueFd fd(::open((docs() / "big.pdf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // Sets the length to one byte over the limit without writing any data. The block closes the
    // file before it is read below.
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kOcrFileLimit) + 1), 0);
  }
  EXPECT_EQ(test::failure(ocr("~/Documents/big.pdf")),
            "too_large: ~/Documents/big.pdf is larger than text recognition reads (64 MiB)");
}

// A decoder that crashes or runs out of its memory ends the child, not the application.
TEST_F(OcrTest, AChildThatDiesIsAnAnswer) {
  test::TempDir programs;
  test::FakeProgram crashing(programs.path(), "recognise", 0);
  crashing.answer_all({"", 0, "", "kill -SEGV $$"});
  write(docs() / "page.png", "whatever");
  EXPECT_EQ(test::failure(
                device_fs_ocr({"~/Documents/page.png", 30}, documents(), {crashing.path(), {}})),
            "internal: ocr failed: the document could not be read (killed by signal 11)");
  test::FakeProgram silent(programs.path(), "silent", 0);
  // This child exits normally with code 0, but its output is not JSON. A clean exit alone must not
  // count as an answer.
  silent.answer_all({"not json", 0});
  EXPECT_EQ(
      test::failure(device_fs_ocr({"~/Documents/page.png", 30}, documents(), {silent.path(), {}})),
      "internal: ocr failed: the document could not be read (no answer)");
}

TEST(OcrResult, CountsLinesAndKeepsConfidenceWithinBounds) {
  // The line count is the number of newlines plus one, so "a\nb\n" has 3, except that empty text
  // has 0. Confidence is clamped to the range 0 to 1: 1.3 becomes 1.0 and -0.2 becomes 0.0.
  const struct {
    std::string text;
    double confidence;
    const char* expected;
  } cases[] = {
      {"a\nb\n", 0.5, R"({"text":"a\nb\n","lineCount":3,"confidence":0.5,"truncated":false})"},
      {"", 0.0, R"({"text":"","lineCount":0,"confidence":0.0,"truncated":false})"},
      {"x", 1.3, R"({"text":"x","lineCount":1,"confidence":1.0,"truncated":false})"},
      {"x", -0.2, R"({"text":"x","lineCount":1,"confidence":0.0,"truncated":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ocr_result_json(c.text, c.confidence, false), c.expected) << c.text;
  }
  // One letter over the 200000 limit is cut off, and truncated turns true although the caller
  // passed false.
  const auto long_text = json::parse(ocr_result_json(std::string(200001, 'a'), 1, false));
  EXPECT_EQ(long_text->find("text")->as_string().size(), 200000U);
  EXPECT_TRUE(long_text->find("truncated")->as_bool());
}

TEST(OcrArgs, ReadsTheRecord) {
  const auto a = read_fs_ocr_args(*json::parse(R"({"path":"p","other":1})"));
  EXPECT_EQ(a.path, "p");
  EXPECT_EQ(a.max_pages, 30U);
  // Reading the arguments keeps 500 as given; the cut to 200 pages happens later, when the
  // document is read.
  EXPECT_EQ(read_fs_ocr_args(*json::parse(R"({"path":"p","maxPages":500})")).max_pages, 500U);
  for (const char* bad :
       {"{}", R"({"path":"p","maxPages":-1})", R"({"path":"p","maxPages":4294967296})"}) {
    // A missing path, a negative count and 4294967296, one more than 32 bits can hold, must throw
    // and not wrap round or fall back to the default. An unknown key, such as "other" above, is
    // ignored.
    EXPECT_THROW(read_fs_ocr_args(*json::parse(bad)), json::ReadError) << bad;
  }
}

} // namespace
} // namespace zorlan::device

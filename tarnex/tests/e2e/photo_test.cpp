// Whole runs on real photographs with the embedded model.
#include <array>
#include <cmath>
#include <cstring>

#include "e2e_util.h"
#include "imaging/imaging.h"
#include "morvil_core/jpeg_metadata.h"
#include "os/dir.h"

using namespace tarnex_e2e;
namespace imaging = platform_v618::imaging;
using imaging::Image;
using imaging::PixelFormat;
using tarnex::morvil_core::JpegMetadata;

namespace {

// Files are read and written as std::string through slurp and spit, while the imaging and metadata
// calls take and return byte vectors, so these two copy between the forms.
std::vector<std::uint8_t> to_bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string to_string(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// On a decode failure this records a non-fatal failure naming the path and returns a default
// Image, so the calling test keeps running.
Image decode_file(const fs::path& p) {
  auto img = imaging::decode_image(to_bytes(slurp(p)));
  EXPECT_TRUE(img) << p << ": " << (img ? "" : img.error().message);
  return img ? std::move(*img) : Image();
}

// On an encoding failure, ASSERT_TRUE inside this void helper returns only from the helper; the
// calling test goes on without the file written.
void write_png(const fs::path& p, const Image& img) {
  auto png = imaging::encode_by_extension(img, "png");
  ASSERT_TRUE(png) << png.error().message;
  spit(p, to_string(*png));
}

// A little-endian TIFF block with IFD0 holding only Orientation = `value`.
std::vector<std::uint8_t> exif_with_orientation(std::uint16_t value) {
  // Worked layout: an 8-byte header whose last four bytes give IFD0's offset 8, a two-byte entry
  // count, one 12-byte entry (tag, type, count, then the value left-aligned in the four-byte
  // field), and a zero next-IFD offset. That makes 26 bytes before the trailing ones, and only the
  // low byte of `value` is stored.
  std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0,  // header, IFD0 at 8
                                 1, 0,                          // one entry
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0,  // tag 274, SHORT, count 1
                                 static_cast<std::uint8_t>(value), 0, 0, 0,
                                 0, 0, 0, 0};                   // no IFD1
  // Trailing bytes stand for a thumbnail: they must come through unchanged.
  for (int i = 0; i < 300; ++i) t.push_back(static_cast<std::uint8_t>(i * 13));
  // The block is 326 bytes in all; tests compare it whole against what is read back, so the
  // trailing bytes must come through as well.
  return t;
}

// Bytes vary with position, and the i >> 8 term changes them between 256-byte runs: i = 0 gives 0
// and i = 256 gives 7937, low byte 1. A profile split or joined at the wrong offset therefore
// compares unequal. Only the bytes are checked, not any profile structure.
std::vector<std::uint8_t> fake_icc_profile(std::size_t n) {
  std::vector<std::uint8_t> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 8));
  return p;
}

// The markers of a JPEG stream's segments up to SOS.
std::vector<std::uint8_t> markers(const std::string& jpeg) {
  std::vector<std::uint8_t> m;
  // Starts just past the two-byte SOI marker.
  std::size_t pos = 2;
  // The walk stops on a byte that is not 0xFF or when fewer than four bytes are left, so a short
  // stream ends the list instead of reading out of range.
  while (pos + 4 <= jpeg.size() && static_cast<std::uint8_t>(jpeg[pos]) == 0xFF) {
    const auto marker = static_cast<std::uint8_t>(jpeg[pos + 1]);
    m.push_back(marker);
    // SOS is recorded and ends the walk, because the data after its header has no segment length
    // to follow.
    if (marker == 0xDA) break;
    // The big-endian length counts its own two bytes but not the marker, so the next segment
    // starts 2 + len further on; an APP0 at 2 with length 16 puts the next marker at 20.
    const std::size_t len = (static_cast<std::uint8_t>(jpeg[pos + 2]) << 8) | static_cast<std::uint8_t>(jpeg[pos + 3]);
    pos += 2 + len;
  }
  return m;
}

double mean_abs_diff(const Image& a, const Image& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  EXPECT_EQ(a.format(), b.format());
  // When sizes differ, a byte-by-byte mean means nothing. 1e9 fails any tolerance used here, after
  // the checks above have reported which dimension differs.
  if (a.byte_size() != b.byte_size()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.byte_size(); ++i) sum += std::abs(int(a.bytes()[i]) - int(b.bytes()[i]));
  return sum / static_cast<double>(a.byte_size());
}

// Names come in the order read_directory yields them, which need not be alphabetical. Entries
// returned as errors are skipped, and a folder that cannot be read gives an empty list. Tests use
// this to predict the order in which a folder run handles its inputs.
std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> names;
  auto listing = platform_v618::os::read_directory(dir);
  if (!listing) return names;
  while (auto entry = listing->next()) {
    if (*entry) names.push_back((*entry)->file_name.string());
  }
  return names;
}

struct Point {
  std::uint32_t x, y;
};

// The pixel at `p` as RGBA bytes, whatever the image's format.
std::array<int, 4> rgba_at(const Image& img, Point p) {
  // The whole image is converted on each call, so any format works. Nothing checks `p`, so it must
  // lie inside the image; in a 512-wide image, pixel (10, 10) starts at byte (10 * 512 + 10) * 4 =
  // 20520.
  const Image rgba = imaging::convert_to_rgba8(img);
  const auto* px = rgba.bytes().data() + (std::size_t(p.y) * rgba.width() + p.x) * 4;
  return {px[0], px[1], px[2], px[3]};
}

void expect_near(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

/// `name` joined to `folder` by the platform, in the debug form of log records.
std::string debug_joined(const std::string& folder, const std::string& name) {
#if defined(_WIN32)
  // The backslash appears twice because the debug form of a path escapes each backslash.
  return "\"" + folder + "\\\\" + name + "\"";
#else
  return "\"" + folder + "/" + name + "\"";
#endif
}

std::string processing_line(const std::string& in, const std::string& out) {
  // This is the exact console form of a task's first record, with the key-value braces before the
  // message.
  return "INFO [tarnex::morvil_core] {in_file=" + in + ", out_file=" + out + "} Processing task";
}

}  // namespace

using Photo = TarnexRun;

// Orientation 6 stays with the JPEG output, whose pixels stay as stored. The PNG output carries no
// EXIF and is turned upright instead.
TEST_F(Photo, OrientedJpegKeepsMetadataAsJpegAndStandsUprightAsPng) {
  // Stored turned a quarter counter-clockwise, orientation 6 says: turn clockwise to view.
  const Image upright = decode_file(sample("grace_hopper.jpg"));
  ASSERT_EQ(upright.width(), 512u);
  // Turning the upright picture, 512 wide and 600 high, makes the stored copy 600 wide and 512
  // high, the sizes the JPEG output must keep.
  auto stored = imaging::encode_jpeg(imaging::rotate_cw_270(upright), 95);
  ASSERT_TRUE(stored);
  JpegMetadata meta;
  meta.exif = exif_with_orientation(6);
  // 3144 bytes fit in one ICC chunk, so the output carries a single APP2 segment.
  meta.icc_profile = fake_icc_profile(3144);
  meta.orientation = 6;
  auto with_meta = tarnex::morvil_core::write_jpeg_metadata(meta, std::move(*stored));
  ASSERT_TRUE(with_meta) << with_meta.error().message;
  spit(dir_ / "in.jpg", to_string(*with_meta));
  spit(dir_ / "plain.jpg", to_string(*with_meta));

  const auto r = run({"-i", "in.jpg", "-o", "out/out.jpg"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only a JPEG output gets metadata written, and exactly once; the PNG run below logs no such
  // record.
  EXPECT_EQ(lines_with(r.err, "Writing EXIF data").size(), 1u);
  const std::string out = slurp(dir_ / "out" / "out.jpg");
  const Image out_img = decode_file(dir_ / "out" / "out.jpg");
  EXPECT_EQ(out_img.width(), 600u);  // stored turned back, as the tag says
  EXPECT_EQ(out_img.height(), 512u);
  auto out_meta = tarnex::morvil_core::read_jpeg_metadata(to_bytes(out));
  ASSERT_TRUE(out_meta);
  // The EXIF block, its 300 trailing bytes included, and the profile come back byte for byte.
  EXPECT_EQ(out_meta->exif, meta.exif);
  EXPECT_EQ(out_meta->icc_profile, meta.icc_profile);
  EXPECT_EQ(out_meta->orientation, 6);
  // SOI, APP0, SOF0, DQT, ICC, EXIF, DQT, DHT x 4, SOS.
  EXPECT_EQ(markers(out), (std::vector<std::uint8_t>{0xE0, 0xC0, 0xDB, 0xE2, 0xE1, 0xDB, 0xC4, 0xC4, 0xC4,
                                                      0xC4, 0xDA}));

  const auto p = run({"-i", "in.jpg", "-o", "upright.png"});
  ASSERT_EQ(p.exit_code, 0) << p.err;
  EXPECT_TRUE(lines_with(p.err, "Writing EXIF data").empty());
  const Image png = decode_file(dir_ / "upright.png");
  EXPECT_EQ(png.width(), 512u);
  EXPECT_EQ(png.height(), 600u);
  EXPECT_EQ(png.format(), PixelFormat::Rgb8);
  const std::string png_bytes = slurp(dir_ / "upright.png");
  // Neither EXIF nor the profile is carried into PNG: no eXIf or iCCP chunk name appears anywhere
  // in the file.
  EXPECT_EQ(png_bytes.find("eXIf"), std::string::npos);
  EXPECT_EQ(png_bytes.find("iCCP"), std::string::npos);

  // The same picture processed from the upright original looks the same.
  write_png(dir_ / "orig.png", upright);
  // The reference run starts from the upright pixels saved as PNG, so a mean difference under 3
  // per byte shows that the turned output matches it.
  ASSERT_EQ(run({"-i", "orig.png", "-o", "orig_out.png"}).exit_code, 0);
  EXPECT_LT(mean_abs_diff(png, decode_file(dir_ / "orig_out.png")), 3.0);
}

TEST_F(Photo, DefaultBackgroundReplacesTheBackground) {
  fs::copy_file(sample("astronaut.png"), dir_ / "a.png");
  const auto r = run({"-i", "a.png", "--output-format", "png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // a.png is taken by the input itself, so the output moves aside.
  const Image out = decode_file(dir_ / "a.tarnex.png");
  ASSERT_EQ(out.format(), PixelFormat::Rgb8);
  // The top-left corner is background: now the default grey (230, 230, 230).
  const auto px = out.samples<std::uint8_t>();
  // In an Rgb8 image the first three samples are the channels of pixel (0, 0).
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], 230, 6);
  // The input is left byte for byte as it was.
  EXPECT_EQ(slurp(dir_ / "a.png"), slurp(sample("astronaut.png")));
}

TEST_F(Photo, TransparentBackgroundGivesACutOutOfAPngWithAlpha) {
  Image rgba = imaging::convert_to_rgba8(decode_file(sample("chelsea.png")));
  // Its own alpha, half transparent everywhere, is replaced by the matte.
  for (std::size_t i = 3; i < rgba.byte_size(); i += 4) rgba.bytes()[i] = 128;
  write_png(dir_ / "cat.png", rgba);
  const auto r = run({"-i", "cat.png", "-o", "cut.png", "-b", "transparent"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Image out = decode_file(dir_ / "cut.png");
  ASSERT_EQ(out.format(), PixelFormat::Rgba8);
  ASSERT_EQ(out.width(), rgba.width());
  std::size_t opaque = 0, clear = 0;
  for (std::size_t i = 3; i < out.byte_size(); i += 4) {
    // The matte is stretched to the photograph's size, which softens it: count near-certain values.
    opaque += out.bytes()[i] >= 250;
    clear += out.bytes()[i] <= 5;
  }
  // More than a tenth of pixels near-opaque and more than a tenth near-clear shows that alpha
  // follows the matte, not the uniform 128 written into the input.
  EXPECT_GT(opaque, out.pixel_count() / 10);
  EXPECT_GT(clear, out.pixel_count() / 10);
}

// Where the network is certain the matte is exactly 255 or 0, so an opaque colour leaves
// the subject's own pixels untouched.
TEST_F(Photo, CertainSubjectIsFullyOpaqueAndKeepsItsColour) {
  const Image photo = decode_file(sample("astronaut.png"));
  ASSERT_EQ(photo.format(), PixelFormat::Rgb8);
  // The same input runs twice: once transparent, to read the matte from alpha, and once over red,
  // to see the colour result. The checks below rely on both runs giving the same matte.
  ASSERT_EQ(run({"-i", sample("astronaut.png").string(), "-o", "cut.png", "-b", "transparent"}).exit_code, 0);
  ASSERT_EQ(run({"-i", sample("astronaut.png").string(), "-o", "red.png", "-b", "red"}).exit_code, 0);
  const Image cut = decode_file(dir_ / "cut.png");
  const Image red = decode_file(dir_ / "red.png");
  ASSERT_EQ(cut.format(), PixelFormat::Rgba8);
  ASSERT_EQ(red.format(), PixelFormat::Rgb8);
  ASSERT_EQ(cut.pixel_count(), photo.pixel_count());
  ASSERT_EQ(red.pixel_count(), photo.pixel_count());

  const auto* a = cut.bytes().data();
  const auto* src = photo.bytes().data();
  const auto* out = red.bytes().data();
  std::size_t opaque = 0, clear = 0, kept = 0;
  for (std::size_t i = 0; i < photo.pixel_count(); ++i) {
    const std::uint8_t alpha = a[4 * i + 3];
    opaque += alpha == 255;
    clear += alpha == 0;
    // This counts opaque pixels whose RGB in the red run is byte-identical to the source. kept
    // equal to opaque means no fully opaque pixel was blended with the colour.
    if (alpha == 255) kept += std::memcmp(out + 3 * i, src + 3 * i, 3) == 0;
  }
  EXPECT_GT(opaque, photo.pixel_count() / 4);
  EXPECT_GT(clear, photo.pixel_count() / 4);
  EXPECT_EQ(kept, opaque);
  // The middle of the astronaut's suit.
  const std::size_t mid = (photo.height() / 2) * photo.width() + photo.width() / 2;
  EXPECT_EQ(a[4 * mid + 3], 255);
  EXPECT_EQ(std::memcmp(out + 3 * mid, src + 3 * mid, 3), 0);
}

TEST_F(Photo, SixteenBitPngStaysSixteenBit) {
  const Image rgb = decode_file(sample("coffee.png"));
  Image wide(rgb.width(), rgb.height(), PixelFormat::Rgb16);
  for (std::size_t i = 0; i < rgb.sample_count(); ++i)
    wide.samples<std::uint16_t>()[i] = static_cast<std::uint16_t>(rgb.bytes()[i] * 257);
  write_png(dir_ / "deep.png", wide);
  const auto r = run({"-i", "deep.png", "-o", "deep_out.png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The output decodes as Rgb16, so the 16-bit input was not narrowed to 8 bits.
  EXPECT_EQ(decode_file(dir_ / "deep_out.png").format(), PixelFormat::Rgb16);
}

TEST_F(Photo, TranslucentColourCannotBeJpeg) {
  // The two literals join to #fffffffe, alpha 254. An alpha below 255 makes the result Rgba8,
  // which the JPEG encoder refuses.
  const auto r = run({"-i", sample("grace_hopper.jpg").string(), "-o", "made/out.jpg", "-b", "#ffffff" "fe"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(lines_with(r.err, "Error: ").back(),
            "Error: The encoder or decoder for Jpeg does not support the color type `Rgba8`");
  // The output folder is made before the encoder fails, and the failure leaves it empty.
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  EXPECT_FALSE(fs::exists(dir_ / "made" / "out.jpg"));
  EXPECT_TRUE(fs::is_empty(dir_ / "made"));
}

TEST_F(Photo, RefusedPixelFormatsLeaveNoFile) {
  struct Case {
    Image image;
    std::string out;
    std::string message;
  };
  const Image rgb = decode_file(sample("chelsea.png"));
  // la takes the red channel as grey with full alpha; wide scales each channel by 257, as in the
  // sixteen-bit test.
  Image la(rgb.width(), rgb.height(), PixelFormat::La8);
  Image wide(rgb.width(), rgb.height(), PixelFormat::Rgb16);
  for (std::size_t i = 0; i < rgb.pixel_count(); ++i) {
    la.bytes()[2 * i] = rgb.bytes()[3 * i];
    la.bytes()[2 * i + 1] = 255;
    for (int c = 0; c < 3; ++c) wide.samples<std::uint16_t>()[3 * i + c] = rgb.bytes()[3 * i + c] * 257;
  }
  const Case cases[] = {
      {la, "o.tif", "The encoder or decoder for Tiff does not support the color type `La8`"},
      {wide, "o.bmp", "Unsupported color type Rgb16.  Supported types: RGB(8), RGBA(8), Gray(8), GrayA(8)."},
      {wide, "o.webp", "The encoder or decoder for WebP does not support the color type `Rgb16`"},
      {la, "o.jpg", "The encoder or decoder for Jpeg does not support the color type `La8`"},
  };
  // Each case rewrites in.png, so the cases run one after another from the same input name.
  for (const auto& c : cases) {
    write_png(dir_ / "in.png", c.image);
    const auto r = run({"-i", "in.png", "-o", c.out});
    EXPECT_EQ(r.exit_code, 1) << c.out;
    EXPECT_EQ(lines_with(r.err, "Error: ").back(), "Error: " + c.message);
    // A refused format fails before anything is written at the output path.
    EXPECT_FALSE(fs::exists(dir_ / c.out)) << c.out;
  }
}

// The output folder is created only for text.png. The missing file fails when opened, and the
// JPEG-named inputs fail with the metadata reader's signature error; both happen before the folder
// is made. The PNG-named text fails at decoding, after the folder exists.
TEST_F(Photo, FailuresBeforeDecoding) {
  fs::copy_file(sample("astronaut.png"), dir_ / "png_named.jpg");
  spit(dir_ / "text.png", "this is no image");
  spit(dir_ / "text.jpg", "this is no image");
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool folder_created;
  };
  const Case cases[] = {
      {{"-i", "missing.png", "-o", "m/out.png"}, platform_v618::os_error(2).message, false},  // ENOENT, ERROR_FILE_NOT_FOUND
      {{"-i", "png_named.jpg", "-o", "p/out.png"}, "the file signature didn't match the expected signature", false},
      {{"-i", "text.png", "-o", "t/out.png"}, "The image format could not be determined", true},
      {{"-i", "text.jpg", "-o", "j/out.png"}, "the file signature didn't match the expected signature", false},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[1];
    EXPECT_EQ(lines_with(r.err, "Error: ").back(), "Error: " + c.message);
    // Each run logs its task once before failing.
    EXPECT_EQ(lines_with(r.err, "Processing task").size(), 1u);
    // args[3] is the -o value; its parent, such as m for m/out.png, is the folder checked.
    const fs::path folder = dir_ / fs::path(c.args[3]).parent_path();
    EXPECT_EQ(fs::is_directory(folder), c.folder_created) << folder;
    EXPECT_FALSE(fs::exists(dir_ / c.args[3]));
  }
}

TEST_F(Photo, SecondOfThreeTasksFailsAndTheRunStops) {
  fs::create_directories(dir_ / "in");
  for (const char* name : {"a.png", "b.png", "c.png"}) fs::copy_file(sample("chelsea.png"), dir_ / "in" / name);
  // The listing order, not the names, decides which file is second, so the damaged file is picked
  // from that order.
  const auto order = listing_order(dir_ / "in");
  ASSERT_EQ(order.size(), 3u);
  spit(dir_ / "in" / order[1], "damaged");
  const auto r = run({"--in-dir", "in", "--out-dir", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(lines_with(r.err, "Error: ").back(), "Error: The image format could not be determined");
  // Inputs are PNG, so each output keeps its input's name. The first output is written, and the
  // later ones never appear.
  EXPECT_TRUE(fs::exists(dir_ / "out" / order[0]));
  EXPECT_FALSE(fs::exists(dir_ / "out" / order[1]));
  EXPECT_FALSE(fs::exists(dir_ / "out" / order[2]));
  EXPECT_EQ(lines_with(r.err, "Processing task").size(), 2u);
  EXPECT_EQ(lines_with(r.err, "Task processed successfully").size(), 1u);
  // No log line names the third input: the run stops at the failure and never starts that task.
  EXPECT_TRUE(lines_with(r.err, order[2]).empty());
}

TEST_F(Photo, LogRecordsOfARunInOrder) {
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / "A.JPG");
  // Input and output are the same JPEG with --overwrite, which adds the warning and still reads
  // and writes EXIF.
  const auto r = run({"-i", "A.JPG", "-o", "A.JPG", "--overwrite"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string kv = "{in_file=\"A.JPG\", out_file=\"A.JPG\"} ";
  // On the console, WARN and DEBUG records wrap both level and message in 256-colour ANSI escapes,
  // 208 and 27, while INFO records are plain.
  const std::string esc = "\x1b[";
  const std::string expected_tail =
      "INFO [tarnex] Tarnex started.\n"
      "INFO [tarnex::morvil_core] " + kv + "Processing task\n" +
      esc + "38;5;208mWARN" + esc + "0m [tarnex::morvil_core] " + esc +
      "38;5;208mInput and output files are the same; the input file will be overwritten." + esc + "0m\n" +
      esc + "38;5;27mDEBUG" + esc + "0m [tarnex::morvil_core] " + esc + "38;5;27mReading EXIF data" + esc + "0m\n" +
      esc + "38;5;27mDEBUG" + esc + "0m [tarnex::morvil_core] " + esc + "38;5;27mWriting EXIF data" + esc + "0m\n" +
      "INFO [tarnex::morvil_core] " + kv + "Task processed successfully\n";
  // Only the tail is compared, so whatever comes before the startup record is not checked.
  ASSERT_GE(r.err.size(), expected_tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - expected_tail.size()), expected_tail);
  // The same records, in the same order, in the file.
  const std::string file = log_file();
  const char* messages[] = {"Started logging.", "Tarnex started.", "Processing task",
                            "Input and output files are the same", "Reading EXIF data",
                            "Writing EXIF data", "Task processed successfully"};
  // Each message is searched for from where the previous one was found, so the records must appear
  // in this order.
  std::size_t pos = 0;
  for (const char* m : messages) {
    const std::size_t at = file.find(m, pos);
    ASSERT_NE(at, std::string::npos) << m << "\n" << file;
    pos = at;
  }
  // In the file, the level follows a closing bracket as plain text, with no colour escapes.
  EXPECT_NE(file.find("] WARN [tarnex::morvil_core] "), std::string::npos);
  EXPECT_NE(file.find("] DEBUG [tarnex::morvil_core] "), std::string::npos);
  // Source files are named from the source root, never by the folders of the build machine.
  const auto started = lines_with(file, "Tarnex started.");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("] INFO [tarnex] tarnex/src/bin/tarnex/app.cpp:"), std::string::npos) << started[0];
  // The TARNEX_SOURCE_DIR text must appear nowhere in the file.
  EXPECT_EQ(file.find(TARNEX_SOURCE_DIR), std::string::npos);
  // The input was replaced by a complete JPEG of the result.
  EXPECT_NE(slurp(dir_ / "A.JPG"), slurp(sample("grace_hopper.jpg")));
  // The sample is 512 wide, so the replaced file decodes at the same picture width.
  EXPECT_EQ(decode_file(dir_ / "A.JPG").width(), 512u);
}

// One folder run writes every output format: each input keeps its own extension.
TEST_F(Photo, EveryOutputFormatFromOneFolderRun) {
  struct Case {
    std::string extension;
    std::size_t magic_at;
    std::string magic;
    PixelFormat decoded;
    int tolerance;  // the lossy JPEG round trips differ a little
  };
  // magic_at is where the signature sits: WebP's RIFF header puts WEBP at byte 8, followed by VP8L
  // for lossless data. The TIFF signature is built with length 4 because it contains a NUL byte.
  const Case cases[] = {
      {"jpg", 0, "\xFF\xD8\xFF", PixelFormat::Rgb8, 6},
      {"png", 0, "\x89PNG\r\n\x1a\n", PixelFormat::Rgb8, 0},
      {"webp", 8, "WEBPVP8L", PixelFormat::Rgb8, 0},  // lossless
      {"bmp", 0, "BM", PixelFormat::Rgb8, 0},
      {"tiff", 0, std::string("II*\0", 4), PixelFormat::Rgb8, 0},
  };
  const Image photo = decode_file(sample("astronaut.png"));
  fs::create_directories(dir_ / "in");
  for (const auto& c : cases) {
    // The JPEG input is encoded at quality 95; the other formats use the encoder that the
    // extension chooses.
    auto encoded = c.extension == "jpg" ? imaging::encode_jpeg(photo, 95) : imaging::encode_by_extension(photo, c.extension);
    ASSERT_TRUE(encoded) << c.extension;
    spit(dir_ / "in" / ("p." + c.extension), to_string(*encoded));
  }

  // The output folder is made with its parents.
  const auto r = run({"--in-dir", "in", "--out-dir", "made/out"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Nothing goes to standard output; all records go to standard error.
  EXPECT_TRUE(r.out.empty());
  std::vector<std::string> expected_tasks;
  // Tasks are expected in listing order, with each output named as its input.
  for (const auto& name : listing_order(dir_ / "in"))
    expected_tasks.push_back(processing_line(debug_joined("in", name), debug_joined("made/out", name)));
  EXPECT_EQ(lines_with(r.err, "Processing task"), expected_tasks);
  EXPECT_EQ(lines_with(r.err, "Task processed successfully").size(), std::size(cases));

  // (256, 256) lies on the subject and (10, 10) on the background, which becomes the default grey
  // (230, 230, 230), fully opaque.
  const Point suit{256, 256}, sky{10, 10};
  const auto subject = rgba_at(photo, suit);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const fs::path out = dir_ / "made" / "out" / ("p." + c.extension);
    const std::string bytes = slurp(out);
    EXPECT_EQ(bytes.substr(c.magic_at, c.magic.size()), c.magic);
    const Image img = decode_file(out);
    EXPECT_EQ(img.width(), photo.width());
    EXPECT_EQ(img.height(), photo.height());
    EXPECT_EQ(img.format(), c.decoded);
    // Skipping on a size mismatch keeps rgba_at from reading past the end of a smaller image.
    if (img.width() != photo.width() || img.height() != photo.height()) continue;
    expect_near(rgba_at(img, suit), subject, c.tolerance);
    expect_near(rgba_at(img, sky), {230, 230, 230, 255}, c.tolerance);
  }
}

// A folder run with a chosen format and a translucent colour: regular files of
// supported types only, every output in that format over the colour.
TEST_F(Photo, FolderRunWithOutputFormatAndATranslucentColour) {
  // A folder named sub.png and a .txt file sit among the inputs, and no task is expected for
  // either.
  fs::create_directories(dir_ / "photos" / "sub.png");
  fs::copy_file(sample("astronaut.png"), dir_ / "photos" / "astro.png");
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / "photos" / "grace.jpg");
  spit(dir_ / "photos" / "notes.txt", "not a photo");

  // The format is given in capitals. #0000ff80 is blue with alpha 128, so every output needs alpha
  // and decodes as Rgba8.
  const auto r = run({"--in-dir", "photos", "--out-dir", "out", "--output-format", "WEBP", "-b", "#0000ff80"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  std::vector<std::string> expected_tasks;
  for (const auto& name : listing_order(dir_ / "photos")) {
    if (name != "astro.png" && name != "grace.jpg") continue;
    // An output takes its input's stem with the chosen extension, so astro.png becomes astro.webp.
    const std::string webp = fs::path(name).replace_extension("webp").string();
    expected_tasks.push_back(processing_line(debug_joined("photos", name), debug_joined("out", webp)));
  }
  EXPECT_EQ(lines_with(r.err, "Processing task"), expected_tasks);

  struct Case {
    std::string in, out;
    Point subject, background;
  };
  const Case cases[] = {
      {"astro.png", "astro.webp", {256, 256}, {10, 10}},
      {"grace.jpg", "grace.webp", {256, 400}, {10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const Image photo = decode_file(dir_ / "photos" / c.in);
    const Image img = decode_file(dir_ / "out" / c.out);
    EXPECT_EQ(img.format(), PixelFormat::Rgba8);
    EXPECT_EQ(img.width(), photo.width());
    EXPECT_EQ(img.height(), photo.height());
    if (img.width() != photo.width() || img.height() != photo.height()) continue;
    // Where the matte is certain: the subject as it was, opaque; the colour itself, alpha included.
    auto subject = rgba_at(photo, c.subject);
    expect_near(rgba_at(img, c.subject), subject, 1);
    // The tolerance is 0: where the matte is 0, the output is exactly the colour, alpha 128
    // included.
    expect_near(rgba_at(img, c.background), {0, 0, 255, 128}, 0);
  }
  // Only the two photographs produced files; the folder and the text file gave nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 2);
}

// Text recognition against the engine's own command line, in the same run: for each fixture picture
// (1280 x 720 screenshots of English, Chinese and mixed text, of dense Chinese interface text and of
// English and mixed text on a dark theme, with their true text), the character error rate and wall
// time of our recogniser (first call with the engines' start, and warm calls; the program's engine
// threads) beside
// `tesseract IMG stdout -l chi_sim+eng`, run as the user would (its default threads) and with one
// thread. Then a 1200 x 9000 page read in strips on one engine thread and on all of them.
//
//   ocr_bench            full run (a few minutes)
//   ocr_bench --capped   the full run without the uncapped command line (which, on a loaded machine,
//                        spins its helper threads into the two-minute limit)
//   ocr_bench --smoke    one fixture, one call each: what CI runs
//   ocr_bench [--capped] --only NAME [--ours]
//                        one fixture and no strips; --ours leaves out the command line (for a profiler)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "marks/png_decode.h"
#include "ocr/engine_workers.h"
#include "ocr/recognizer.h"
#include "ocr_quality.h"
#include "platform/linux/tesseract_ocr.h"

namespace tovenix::ocr {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kFixtures = std::string(TOVENIX_SOURCE_DIR) + "/tests/fixtures/ocr/";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

RgbaImage load_png(const std::string& path) {
  const std::string bytes = read_file(path);
  auto decoded = marks::decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 16000, 200000000);
  if (!decoded) return {};
  return {decoded->width, decoded->height, std::move(decoded->rgba)};
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct CliRun {
  bool ran = false;
  double seconds = 0;
  std::string text;
};

// The command line on a fixture; `env` is put before the command (the file names are our own).
CliRun run_cli(const std::string& picture, const std::string& env) {
  const std::string command = env + " tesseract '" + picture + "' stdout -l chi_sim+eng 2>/dev/null";
  const auto start = Clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  return {status == 0, seconds_since(start), out};
}

bool have_cli() { return std::system("command -v tesseract >/dev/null 2>&1") == 0; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void bench_fixture(const std::string& name, bool smoke, bool cli, bool capped) {
  const std::string path = kFixtures + name + ".png";
  const std::string truth = read_file(kFixtures + name + ".txt");
  const RgbaImage picture = load_png(path);
  auto service = platform::linux::make_tesseract_ocr(platform::linux::tessdata_folder());

  auto start = Clock::now();
  // As many engine threads as the program runs: a screenful is read in parts side by side.
  Recognizer recognizer(*service, {}, engine_thread_count(std::thread::hardware_concurrency()));
  auto first = recognizer.recognize_image(picture, 1.0);
  const double first_s = seconds_since(start);
  if (!first) {
    std::printf("%-8s ours failed: %s\n", name.c_str(), first.error().c_str());
    return;
  }
  std::vector<double> warm;
  for (int i = 0; i < (smoke ? 1 : 3); ++i) {
    start = Clock::now();
    (void)recognizer.recognize_image(picture, 1.0);
    warm.push_back(seconds_since(start));
  }
  const double ours_cer = character_error_rate(truth, assemble_lines(*first));
  std::printf("%-8s ours:  CER %.3f  first %.2f s  warm %.2f s (median of %zu)\n", name.c_str(), ours_cer, first_s,
              median(warm), warm.size());
  if (!cli) return;
  // This process runs with the cap set; the command line as a user runs it has none. Uncapped, its
  // helper threads spin against every other busy process, which on a loaded machine takes minutes: it
  // gets two minutes, and only the full run tries it.
  std::vector<const char*> envs = {"env OMP_THREAD_LIMIT=1"};
  if (!smoke && !capped) envs.insert(envs.begin(), "timeout 120 env -u OMP_THREAD_LIMIT");
  for (const char* env : envs) {
    std::vector<double> times;
    CliRun run;
    const bool uncapped = std::string(env).find("-u") != std::string::npos;
    for (int i = 0; i < (smoke || uncapped ? 1 : 3); ++i) {
      run = run_cli(path, env);
      times.push_back(run.seconds);
    }
    if (!run.ran) {
      std::printf("%-8s cli (%s): failed or over the time limit after %.0f s\n", name.c_str(), env, median(times));
      continue;
    }
    std::printf("%-8s cli%s: CER %.3f  %.2f s (median of %zu)\n", name.c_str(),
                std::string(env).find("=1") != std::string::npos ? " (one thread)" : "",
                character_error_rate(truth, run.text), median(times), times.size());
  }
}

// A 1200 x 9000 page: the fixtures' text areas stacked until the page is full.
RgbaImage tall_page() {
  RgbaImage page{1200, 9000, std::vector<std::uint8_t>(std::size_t(1200) * 9000 * 4, 255)};
  const char* names[] = {"english", "chinese", "mixed"};
  std::uint32_t y = 0;
  for (int i = 0; y + 300 <= page.height; ++i) {
    const RgbaImage source = load_png(kFixtures + names[i % 3] + ".png");
    for (std::uint32_t row = 0; row < 300; ++row) {
      const std::uint8_t* from = source.pixels.data() + (std::size_t(40 + row) * source.width) * 4;
      std::copy(from, from + 1200 * 4, page.pixels.data() + std::size_t(y + row) * 1200 * 4);
    }
    y += 300;
  }
  return page;
}

void bench_strips(bool smoke) {
  const RgbaImage page = tall_page();
  auto service = platform::linux::make_tesseract_ocr(platform::linux::tessdata_folder());
  const unsigned cores = std::thread::hardware_concurrency();
  double one = 0;
  for (std::size_t threads : {std::size_t{1}, engine_thread_count(cores)}) {
    Recognizer recognizer(*service, {}, threads);
    // Warm every thread's engine first, so the figure is the reading alone.
    (void)recognizer.recognize_image(page, 1.0);
    std::vector<double> times;
    std::size_t lines = 0;
    for (int i = 0; i < (smoke ? 1 : 2); ++i) {
      const auto start = Clock::now();
      auto result = recognizer.recognize_image(page, 1.0);
      times.push_back(seconds_since(start));
      lines = result ? result->size() : 0;
    }
    const double t = median(times);
    if (threads == 1) one = t;
    std::printf("strips 1200x9000: %zu engine thread(s): %.2f s, %zu lines%s\n", threads, t, lines,
                threads == 1 ? "" : (" (speed-up " + std::to_string(one / t).substr(0, 4) + "x)").c_str());
  }
}

}  // namespace
}  // namespace tovenix::ocr

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  const unsigned cores = std::thread::hardware_concurrency();
  // As the program does: cap the engine's helper threads (this may start the benchmark again).
  tovenix::platform::linux::limit_engine_threads(argv, tovenix::ocr::engine_helper_threads());
  bool smoke = false, capped = false, ours_only = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--smoke")) smoke = true;
    if (arg == "--capped") capped = true;
    if (arg == "--ours") ours_only = true;
    if (arg == "--only" && i + 1 < argc) only = argv[++i];
  }
  const bool cli = !ours_only && tovenix::ocr::have_cli();
  std::printf("cores %u, engine threads %zu, engine helper threads each %s\n", cores,
              tovenix::ocr::engine_thread_count(cores), std::getenv("OMP_THREAD_LIMIT"));
  if (!cli && !ours_only) std::printf("the tesseract command line is not installed: no reference figures in this run\n");
  if (!only.empty()) {
    tovenix::ocr::bench_fixture(only, smoke, cli, capped);
    return 0;
  }
  for (const char* name : {"english", "chinese", "mixed", "interface-zh", "english-dark", "mixed-dark"}) {
    tovenix::ocr::bench_fixture(name, smoke, cli, capped);
    if (smoke) break;
  }
  if (!smoke) tovenix::ocr::bench_strips(smoke);
  return 0;
}

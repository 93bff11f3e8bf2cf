// The settings and version reply reader on objects of very many keys, the texts that once cost it
// the square of their key count. bench/python_json_compare.py puts these times beside Python's
// json.loads on the same texts, written out with --texts-out=FOLDER.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "inputs_out_main.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"
#include "quarvel_visualizer/infrastructure/persistence/python_json.hpp"

namespace qi = quarvel_visualizer::infrastructure;

namespace {

// A dictionary of 100,000 entries as Python's json.dumps writes it.
std::string hundred_thousand_keys() {
  std::string text = "{";
  for (int i = 0; i < 100000; ++i) {
    if (i) text += ", ";
    text += "\"key" + std::to_string(i) + "\": " + std::to_string(i);
  }
  return text + "}";
}

// A version reply of as many distinct short keys as the client's size limit lets through: every
// key of one letter or digit, then every key of two, and so on, each with the value 0.
std::string reply_of_short_keys() {
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const auto limit = static_cast<std::size_t>(qi::VersionApiClient::MAX_REPLY_BYTES);
  std::string text = "{";
  std::vector<std::size_t> digits(1, 0);  // the next key, as positions in the alphabet
  for (;;) {
    std::string entry = text.size() > 1 ? ",\"" : "\"";
    for (const std::size_t d : digits) entry += kAlphabet[d];
    entry += "\":0";
    if (text.size() + entry.size() + 1 > limit) break;
    text += entry;
    std::size_t i = digits.size();
    while (i > 0 && ++digits[i - 1] == kAlphabet.size()) digits[--i] = 0;
    if (i == 0) digits.insert(digits.begin(), 0);
  }
  return text + "}";
}

struct Workload {
  const char* name;
  std::string text;
};

const std::vector<Workload>& workloads() {
  static const std::vector<Workload> all = {{"hundred_thousand_keys", hundred_thousand_keys()},
                                            {"reply_of_short_keys", reply_of_short_keys()}};
  return all;
}

void BM_ParseObjectOfManyKeys(benchmark::State& state, const Workload* workload) {
  std::size_t keys = 0;
  for (auto _ : state) {
    const nlohmann::ordered_json value = qi::parse_python_json(workload->text, qi::MAX_JSON_NESTING);
    keys = value.size();
  }
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["bytes"] = static_cast<double>(workload->text.size());
}

bool write_texts(const std::string& folder) {
  for (const Workload& w : workloads()) {
    std::ofstream out(folder + "/" + w.name + ".json", std::ios::binary);
    out << w.text;
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Workload& w : workloads())
    benchmark::RegisterBenchmark(w.name, BM_ParseObjectOfManyKeys, &w)->Unit(benchmark::kMillisecond);
  return qv_bench::run_benchmarks_writing_inputs(argc, argv, "--texts-out=", write_texts);
}

#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>

// Reads back a page written by the figure: the plot div's id and the three arguments of its
// Plotly.newPlot call, parsed as JSON.
namespace qv_test {

struct PlotlyPage {
  std::string div_id;
  nlohmann::ordered_json data;
  nlohmann::ordered_json layout;
  nlohmann::ordered_json config;
  std::string masked;  // the page with every occurrence of the div id made "<ID>" and the JSON texts "<JSON>"
};

// The end of the JSON value that starts at `begin`: brackets counted outside strings.
inline std::size_t json_end(const std::string& text, std::size_t begin) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{')
      ++depth;
    else if ((c == ']' || c == '}') && --depth == 0)
      return i + 1;
  }
  throw std::runtime_error("unterminated JSON in the page");
}

inline PlotlyPage read_plotly_page(const std::string& html) {
  PlotlyPage page;
  const std::regex id_pattern(R"re(<div id="([0-9a-f-]{36})" class="plotly-graph-div")re");
  std::smatch match;
  if (!std::regex_search(html, match, id_pattern)) throw std::runtime_error("no plot div in the page");
  page.div_id = match[1];
  const std::string call = "Plotly.newPlot(\"" + page.div_id + "\", ";
  const std::size_t call_at = html.find(call);
  if (call_at == std::string::npos) throw std::runtime_error("no Plotly.newPlot call in the page");
  std::size_t at = call_at + call.size();
  nlohmann::ordered_json* targets[] = {&page.data, &page.layout, &page.config};
  std::string masked = html.substr(0, at);
  for (std::size_t n = 0; n < 3; ++n) {
    const std::size_t end = json_end(html, at);
    *targets[n] = nlohmann::ordered_json::parse(html.substr(at, end - at));
    masked += "<JSON>";
    at = end;
    if (n < 2) {
      if (html.compare(at, 2, ", ") != 0) throw std::runtime_error("arguments not separated by \", \"");
      masked += ", ";
      at += 2;
    }
  }
  masked += html.substr(at);
  page.masked = std::regex_replace(masked, std::regex(page.div_id), "<ID>");
  return page;
}

// The keys of a JSON object in their order.
inline std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

}  // namespace qv_test

// mdb_writer TABLES.json OUT.mdb: writes a new Jet 4 database holding the tables described.

#include <fstream>
#include <iostream>

#include "mdb_writer/mdb_writer.hpp"

namespace {

// Code 1 stands for a failure while writing; code 2 covers wrong usage, an unreadable file and a
// bad description.
constexpr int exit_failure = 1;
constexpr int exit_bad_input = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mdb_writer TABLES.json OUT.mdb\n";
    return exit_bad_input;
  }
  nlohmann::ordered_json description;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "mdb_writer: cannot read " << argv[1] << "\n";
      return exit_bad_input;
    }
    try {
      // This finds syntax errors only; write_database checks what the description says.
      description = nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
      std::cerr << "mdb_writer: " << argv[1] << " is not valid JSON: " << e.what() << "\n";
      return exit_bad_input;
    }
  }
  try {
    // DescriptionError derives from std::runtime_error, so its handler has to stand before the one
    // for std::exception, or a bad description would return 1 instead of 2.
    mdb_writer::write_database(description, argv[2]);
  } catch (const mdb_writer::DescriptionError& e) {
    std::cerr << "mdb_writer: " << e.what() << "\n";
    return exit_bad_input;
  } catch (const std::exception& e) {
    std::cerr << "mdb_writer: " << e.what() << "\n";
    return exit_failure;
  }
  return 0;
}

#pragma once

#include <filesystem>
#include <stdexcept>

#include "quarvel_visualizer/domain/entities/config.hpp"

namespace quarvel_visualizer::domain {

// The failures of a settings store. The settings aggregate tells them apart by type, testing
// the not-found kind before the input or output kind that it belongs to.

// An input or output failure: settings that exist but cannot be read ("Unable to read config "
// followed by the location), or a failed write.
class ConfigIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No settings are stored yet.
class ConfigNotFoundError : public ConfigIoError {
 public:
  using ConfigIoError::ConfigIoError;
};

// The stored text is not valid JSON ("Invalid JSON in " followed by the location) or not valid
// UTF-8 (the decoder's message).
class ConfigInvalidContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings store: one process-wide object shared by the settings aggregate, the project
// repository and the reload from the settings.
class IConfigRepository {
 public:
  virtual ~IConfigRepository() = default;

  // A new record from the stored settings on every call. Throws ConfigNotFoundError,
  // ConfigInvalidContentError or ConfigIoError; any other failure passes through unchanged.
  virtual Config load() = 0;
  // Replaces the stored settings by `config` as a whole; a write failure is thrown.
  virtual void save(const Config& config) = 0;
  // Stores a default record and returns it; a write failure is thrown as by `save`.
  virtual Config reset() = 0;
  // Where the settings are stored; named in the settings aggregate's log lines.
  virtual std::filesystem::path config_path() const = 0;
};

}  // namespace quarvel_visualizer::domain

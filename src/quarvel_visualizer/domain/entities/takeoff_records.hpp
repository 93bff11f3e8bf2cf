#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::domain {

// The numbers of a takeoff's "Position", x0, y0, x1, y1, ... in plan coordinates. The reader's
// parse cache hands equal texts the very same list, so it is shared and never changed.
using PositionList = std::shared_ptr<const std::vector<double>>;

// One BidTakeoffs row. Field names are the database's column names. The reader sets every field;
// an empty optional stands for a key that a hand-made record leaves out, so that each consumer
// applies its own default.
struct TakeoffRecord {
  std::string UID;
  std::string BidConditionUID;
  std::optional<std::string> BidPageUID;  // text form: a null page reads "None"
  PositionList Position;                  // null: no value
  std::optional<double> Rotation;         // radians
  std::optional<std::int64_t> Curve;      // -1 straight, 0 or more arc
  std::optional<std::string> ParentUID;   // "0", or the outline this area cuts a hole into
};

using TakeoffPtr = std::shared_ptr<TakeoffRecord>;

// One BidConditions row, keyed in `BidConditions` by the condition's UID.
struct ConditionRecord {
  std::optional<std::int64_t> Type;  // 0 linear, 1 area, 2 count
  std::optional<double> Thickness;
  std::optional<double> Height;
  std::optional<double> Width;
  std::optional<double> Depth;
  std::optional<double> Rise;
  std::optional<double> Run;
  std::optional<std::string> Name;
  std::optional<double> ZValue;           // elevation in inches
  std::optional<std::string> CdnTypeUID;  // empty also for a null column value
  std::optional<std::string> CdnTypeName;
  std::optional<std::int64_t> Shape;
  std::optional<std::int64_t> ColorFill;  // 0x00BBGGRR
  std::optional<std::int64_t> ColorLine;
  std::optional<std::int64_t> Pattern;  // 1 = solid
  std::optional<std::string> BidLayerUID;
  std::optional<bool> LayerVisible;  // absent: visible

  // True when the record holds no key at all (an empty map).
  bool is_empty() const {
    return !Type && !Thickness && !Height && !Width && !Depth && !Rise && !Run && !Name && !ZValue &&
           !CdnTypeUID && !CdnTypeName && !Shape && !ColorFill && !ColorLine && !Pattern && !BidLayerUID &&
           !LayerVisible;
  }
  friend bool operator==(const ConditionRecord&, const ConditionRecord&) = default;
};

// Condition UID to its record, in the order the database returned the rows.
using BidConditions = support::OrderedMap<std::string, ConditionRecord>;
// One bid's takeoffs in row order; the pages of the bid hold the same records.
using BidTakeoffs = std::vector<TakeoffPtr>;
// Page UID to the cleaned page name.
using BidPages = support::OrderedMap<std::string, std::string>;
// Layer UID to its visible flag.
using BidLayers = support::OrderedMap<std::string, bool>;
// Condition-type UID to condition-type name.
using CdnTypes = support::OrderedMap<std::string, std::string>;

}  // namespace quarvel_visualizer::domain

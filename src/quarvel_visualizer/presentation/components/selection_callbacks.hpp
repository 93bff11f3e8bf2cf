#pragma once

// The callbacks through which the project panels tell the UI coordination what the user picked.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel_visualizer::presentation {

// Told the bid picked (uid, database path, file type), or ("", none, none) when the pick is undone.
using BidSelectionCallback =
    std::function<void(const std::string& bid_uid, const std::optional<std::string>& file_path,
                       const std::optional<std::string>& file_type)>;
// Told a list of page uids, in the order the panel gives them.
using PageUidsCallback = std::function<void(const std::vector<std::string>& page_uids)>;

}  // namespace quarvel_visualizer::presentation

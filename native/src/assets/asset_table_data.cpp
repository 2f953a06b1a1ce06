#include "asset_table.hpp"

namespace corvane {

// Replaced by the table generated from the page folder once the page exists.
const AssetTable ASSET_TABLE{};

}  // namespace corvane

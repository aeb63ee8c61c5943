// oci_rows.cc - the cursor over rows held in full that the engines hand
// out for an answer they read whole (engine.h, heldRows).
#include "oci/engine.h"

namespace oci {

namespace {

class HeldRows : public Cursor {
 public:
  HeldRows(std::vector<ColumnInfo> cols, std::vector<std::vector<Value>> rows)
      : cols_(std::move(cols)), rows_(std::move(rows)) {}

  const std::vector<ColumnInfo>& columns() const override { return cols_; }

  // Row for each row held, then Done.
  Step next(std::vector<Value>& row, ErrorRecord&) override {
    if (index_ >= rows_.size()) return Step::Done;
    row = std::move(rows_[index_++]);
    return Step::Row;
  }

 private:
  std::vector<ColumnInfo> cols_;
  std::vector<std::vector<Value>> rows_;
  size_t index_ = 0;
};

}  // namespace

std::unique_ptr<Cursor> heldRows(std::vector<ColumnInfo> columns,
                                 std::vector<std::vector<Value>> rows) {
  return std::make_unique<HeldRows>(std::move(columns), std::move(rows));
}

}  // namespace oci

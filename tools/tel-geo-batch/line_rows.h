// tel-geo-batch's line mode: one number a line, and for each line one row
// with its answer.  LF, CR LF and a lone CR each end a line.  A line holds
// at most `mostBytes`: the rest of a longer one is dropped, so that memory
// does not grow with a line; NUL bytes are dropped too.  Each is reported
// with the file and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/answers/answer_rows.h"
#include "tools/placing/placer.h"
#include "tools/tel-geo-batch/row_source.h"

namespace telgeo::placing {

class LineRows : public RowSource {
 public:
  LineRows(const Placer& placer, std::span<const Field> fields, RowFormat format,
           std::size_t mostBytes, Reporter report, const CallingSettings& calling = {});

  // The CSV header; JSON Lines have none.
  void start(std::string& out) override;
  void startFile(const std::string& name) override;
  void feed(std::string_view text, std::string& out) override;
  void finishFile(std::string& out) override;

  const Tally& tally() const override { return tally_; }
  std::uint64_t reports() const override { return reports_; }
  std::uint64_t losses() const override { return losses_; }

 private:
  void placeEach(std::string_view lines, bool mayHoldNul, std::string& out);
  void hold(std::string_view bytes);
  void place(std::string_view line, bool mayHoldNul, std::string& out);

  std::vector<NamedField> fields_;
  AnswerFields answers_;
  bool json_;
  std::size_t mostBytes_;
  Reporter report_;
  std::string fileName_;
  std::uint64_t line_ = 0;
  std::string pending_;  // the start of a line that the next text may end
  bool lfMayFollow_ = false;
  Tally tally_;
  std::uint64_t reports_ = 0;
  std::uint64_t losses_ = 0;
};

}  // namespace telgeo::placing

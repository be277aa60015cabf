// The system report: the program, its display and sound settings and the machine it
// runs on, as plain lines for a support request. The settings form and the launcher
// show it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// The system-information provider's answer for a query key ("OS,Name", "CPU,MMX",
// "DRIVE,Total,/"...); def when there is no provider or its answer is empty.
std::string SystemInfoValue(std::string_view key, std::string_view def);

// The report's lines (Shift-JIS), from the live settings and the provider. The line of
// the version text that scripts set is there only when scriptVersion is given: the
// settings form gives it, the launcher runs before any script and does not.
std::vector<std::string> BuildSystemReport(std::optional<std::string_view> scriptVersion);

// The lines as one text, each ended by CR LF, as the clipboard gets it.
std::string SystemReportText(const std::vector<std::string>& lines);

}  // namespace vek

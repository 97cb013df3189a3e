// The page's caption holes: the parts of a window's drag band (its title
// buttons, say) that belong to the page rather than to the window.
#pragma once

#include <optional>
#include <vector>

#include "platform/cef/common/cef_values.h"
#include "platform/win/window_types.h"

// The holes a "tb.action.reg_title_widget_rc" message declares: each
// argument is a list [x, y, width, height] in client pixels and gives the
// rectangle (x, y)-(x + width, y + height). Pages measure their buttons
// with getBoundingClientRect, so a number may arrive as a double; it is
// truncated toward zero. An argument that is not a list of exactly four
// finite numbers, or whose rectangle does not fit 32-bit coordinates, is
// skipped: a bogus hole at the origin would turn part of the drag band
// into page area. No arguments means no holes.
std::vector<win::RECT> CaptionHolesFromArguments(const CefListValue& arguments);

// One rectangle a page gives as [x, y, width, height] in client pixels, read
// as a caption hole is; none when the list is not four finite numbers or the
// rectangle does not fit 32-bit coordinates.
std::optional<win::RECT> RectFromPageList(const CefListValue& entry);

// Where the notification-area menu goes, and which panel edge a click is
// taken to be near: pure functions, no display. And the program's icon,
// which the notification area and the main window show.
#include "app/ui/tray_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/ui/notification_icon.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kW = 120;
constexpr int kH = 180;

TEST(TrayMenuOriginTest, SitsBesideThePointerAwayFromThePanelAndTurnsBackAtTheWorkAreaEnd) {
  // 1920 x 1080 screen; the work area leaves room for the panel on its edge.
  struct Case {
    const char* what;
    int edge;
    win::RECT work_area;
    win::POINT cursor;
    win::POINT expected;
  };
  const Case cases[] = {
      {"bottom, room to the right", win::ABE_BOTTOM, {0, 0, 1920, 1040}, {1700, 1050}, {1700, 860}},
      {"bottom, near the right end",
       win::ABE_BOTTOM,
       {0, 0, 1920, 1040},
       {1850, 1050},
       {1720, 860}},
      {"top, room to the right", win::ABE_TOP, {0, 40, 1920, 1080}, {1700, 20}, {1700, 30}},
      {"top, near the right end", win::ABE_TOP, {0, 40, 1920, 1080}, {1850, 20}, {1720, 30}},
      {"left, room below", win::ABE_LEFT, {40, 0, 1920, 1080}, {20, 500}, {30, 500}},
      {"left, near the bottom", win::ABE_LEFT, {40, 0, 1920, 1080}, {20, 1000}, {30, 810}},
      {"right, room below", win::ABE_RIGHT, {0, 0, 1880, 1080}, {1900, 500}, {1770, 500}},
      {"right, near the bottom", win::ABE_RIGHT, {0, 0, 1880, 1080}, {1900, 1000}, {1770, 810}},
      {"unknown edge", 7, {0, 0, 1920, 1040}, {1700, 1050}, {0, 0}},
  };
  for (const Case& c : cases) {
    const win::POINT origin = TrayMenuOrigin(c.edge, c.cursor, c.work_area, kW, kH);
    EXPECT_EQ(c.expected.x, origin.x) << c.what;
    EXPECT_EQ(c.expected.y, origin.y) << c.what;
  }
}

TEST(PanelEdgeTest, ThePanelIsWhereTheWorkAreaLeavesRoomAndTheNearestEdgeWithoutOne) {
  const win::RECT screen{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    win::RECT work_area;
    win::POINT click;
    int expected;
  };
  const Case cases[] = {
      {"bottom panel", {0, 0, 1920, 1040}, {1700, 1050}, win::ABE_BOTTOM},
      {"top panel", {0, 32, 1920, 1080}, {1700, 10}, win::ABE_TOP},
      {"left panel", {48, 0, 1920, 1080}, {20, 600}, win::ABE_LEFT},
      {"right panel", {0, 0, 1872, 1080}, {1900, 600}, win::ABE_RIGHT},
      {"top and left panels, click at the top", {48, 32, 1920, 1080}, {900, 10}, win::ABE_TOP},
      {"no panel, click near the right", screen, {1910, 500}, win::ABE_RIGHT},
      {"no panel, click in the middle", screen, {960, 540}, win::ABE_BOTTOM},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, win::PanelEdgeOf(screen, c.work_area, c.click)) << c.what;
  }
}

// The markup inside a file's first <svg ...> element, with the runs of
// white space made one space and the namespace left out.
std::string SvgDrawing(const std::string& text) {
  const std::string::size_type open = text.find("<svg");
  const std::string::size_type body = text.find('>', open);
  const std::string::size_type close = text.find("</svg>", body);
  if (open == std::string::npos || body == std::string::npos || close == std::string::npos) {
    return std::string();
  }
  // Each run of white space as one blank (without std::regex, which GCC 12
  // warns about in the sanitizer build).
  std::string drawing;
  for (char c : text.substr(body + 1, close - body - 1)) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank) {
      drawing += c;
    } else if (drawing.empty() || drawing.back() != ' ') {
      drawing += ' ';
    }
  }
  return drawing;
}

// The program's icon is the page's logo, drawn: the same drawing as the
// main page's caption shows, and the picture the program loads is that
// drawing at 64 x 64 pixels.
TEST(ProgramIconTest, IsThePagesLogo) {
  const std::string svg_path = testing_support::SourceDir() + "/program/icons/tamblin.svg";
  const std::string png_path = testing_support::SourceDir() + "/program/icons/tamblin.png";
  const std::string page =
      testing_support::ReadFile(testing_support::SourceDir() + "/pages/index.html");
  const std::string logo = page.substr(page.find("<svg class=\"tb-logo brand-logo\""));
  const std::string drawing = SvgDrawing(testing_support::ReadFile(svg_path));
  ASSERT_FALSE(drawing.empty()) << svg_path;
  EXPECT_EQ(SvgDrawing(logo), drawing);

  GError* error = nullptr;
  GdkPixbuf* drawn = gdk_pixbuf_new_from_file_at_size(svg_path.c_str(), 64, 64, &error);
  ASSERT_NE(nullptr, drawn) << svg_path << ": " << (error ? error->message : "");
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(png_path.c_str(), &error);
  ASSERT_NE(nullptr, icon) << png_path << ": " << (error ? error->message : "");
  ASSERT_EQ(64, gdk_pixbuf_get_width(icon));
  ASSERT_EQ(64, gdk_pixbuf_get_height(icon));
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(drawn), gdk_pixbuf_get_n_channels(icon));
  long difference = 0;
  for (int y = 0; y < 64; ++y) {
    const guchar* a = gdk_pixbuf_get_pixels(drawn) + y * gdk_pixbuf_get_rowstride(drawn);
    const guchar* b = gdk_pixbuf_get_pixels(icon) + y * gdk_pixbuf_get_rowstride(icon);
    for (int x = 0; x < 64 * gdk_pixbuf_get_n_channels(icon); ++x)
      difference += std::abs(a[x] - b[x]);
  }
  // Rendering libraries may round a few edge pixels apart.
  EXPECT_LT(difference, 64 * 64 * 4 * 2) << "the icon is not the logo drawn";
  // Its corners are clear, as the logo's are: no square tile behind it.
  EXPECT_EQ(0, gdk_pixbuf_get_pixels(icon)[3]);
  g_object_unref(drawn);
  g_object_unref(icon);
}

}  // namespace

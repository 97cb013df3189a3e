// Nothing dragged into a view from outside may navigate it: WebKit, left to
// itself, loads a dropped file or link in place of the page, and the window
// loses its page for good.
#pragma once

// A script run at the start of every document of a view: drags and drops
// over the page are claimed (their default cancelled) unless they bring
// text or a link to an editable field, or files to a file input. The page's
// own drag and drop handlers still see every event.
extern const char kDropGuardScript[];

#pragma once
// Cutting a GTK window to a shape on the X server alone. GDK is not told: a GDK
// window whose shape leaves nothing stops painting, and a web view in it stops
// rendering its page, which the layered path needs to go on while hidden.
#include <optional>
#include <vector>

#include "platform/shell.h"

typedef struct _GdkWindow GdkWindow;

namespace mewrix::platform::linuxdesk {

// `pieces` in physical pixels (the X window's own); none: the whole window again.
Status shape_x_window(GdkWindow* window, const std::optional<std::vector<ShapePiece>>& pieces);

}  // namespace mewrix::platform::linuxdesk

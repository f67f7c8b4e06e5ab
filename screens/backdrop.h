#pragma once
// The full-screen backdrop behind every dialog. BackdropWindowProc itself is declared in setup/steps.h.

// Paints the whole backdrop window through its window device context: gradient, title, logo, notice.
void PaintBackdrop();

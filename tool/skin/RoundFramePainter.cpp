/*
 * Composes the frame off screen and then copies the finished pieces to a window context, so the
 * boxes, icon and text never appear half drawn over their background. The model M supplies
 * metrics, box rectangles and mouse state, and P supplies the pixels. DrawNCArea fixes the order:
 * the caption background comes first, because boxes, icon and text are painted into the same
 * caption buffer on top of it. Buffers are redrawn on every paint, so a change in the model shows
 * at the next one. RoundRectRegion uses none of this state.
 */
#include "tool/skin/RoundFramePainter.h"

#include <cmath>

using namespace Vcl;

void TRoundFramePainter::StretchDrawFrame(TCanvas* canvas, const TBitmap& picture, TRect source,
                                          const TRect& dest, bool vertical) {
  // A missing picture or a zero metric gives an empty rectangle; the destination then keeps what
  // it held.
  if (source.Width() <= 0 || source.Height() <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
  // The inactive look is the picture's other half.
  if (!M.Active()) {
    // Vertical means the two looks are stacked, otherwise they stand side by side. For a caption
    // picture 108 high, source rows 0 to 54 become 54 to 108 when inactive.
    if (vertical) {
      source.Top += picture.Height() / 2;
      source.Bottom += picture.Height() / 2;
    } else {
      source.Left += picture.Width() / 2;
      source.Right += picture.Width() / 2;
    }
  }
  canvas->StretchBlt(dest, &picture, source);
}

void TRoundFramePainter::DrawCaption(int W) {
  const int C = M.CaptionHeight(), L = M.LeftWidth(), R = M.RightWidth();
  if (FCaptionBuf.Width() != W || FCaptionBuf.Height() != C) FCaptionBuf.SetSize(W, C);
  TCanvas* c = FCaptionBuf.Canvas();
  StretchDrawFrame(c, P.Caption, TRect{0, 0, P.Caption.Width(), C}, TRect{L, 0, W - R, C}, true);
  // Corners are copied unscaled from the edge pictures' top rows.
  const int lx = M.Active() ? 0 : L, rx = M.Active() ? 0 : R;
  // The inactive corner starts one edge width in, so an edge picture must be twice as wide as its
  // edge: with L = 7 the source columns are 7 to 13.
  if (L > 0 && C > 0) c->StretchBlt(TRect{0, 0, L, C}, &P.Left, TRect{lx, 0, lx + L, C});
  if (R > 0 && C > 0) c->StretchBlt(TRect{W - R, 0, W, C}, &P.Right, TRect{rx, 0, rx + R, C});
}

// Cuts one cell out of a box picture through FBoxBuf, which every box shares. The cell size is
// taken from r, so the rectangle and the picture's cells must agree.
void TRoundFramePainter::DrawCaptionBox(TCanvas* canvas, const TRect& r, const TBitmap& picture, int32_t hit,
                                        bool transparent) {
  if (r.IsEmpty()) return;
  const int row = M.BoxRow(hit), col = M.BoxColumn();
  FBoxBuf.SetTransparent(false);
  FBoxBuf.SetSize(r.Width(), r.Height());
  // Drawing at a negative offset brings the wanted cell to the origin. A hot, inactive 45 by 54
  // box has row 1 and column 1, so its picture is drawn at (-45, -54).
  FBoxBuf.Canvas()->Draw(-col * r.Width(), -row * r.Height(), &picture);
  if (transparent) {
    // The cell's top left pixel is the key colour: wherever it recurs in the cell, the caption
    // shows through.
    FBoxBuf.SetTransparentColor(FBoxBuf.Canvas()->Pixel(0, 0));
    FBoxBuf.SetTransparent(true);
  }
  canvas->Draw(r.Left, r.Top, &FBoxBuf);
  FBoxBuf.SetTransparent(false);
}

void TRoundFramePainter::DrawCaptionButtons(const TRoundFrameLook& look) {
  TCanvas* c = FCaptionBuf.Canvas();
  const bool t = look.ButtonTransparent;
  DrawCaptionBox(c, M.CloseRect(), P.Close, HTCLOSE, t);
  // Both pictures use the same hit code, so the hot and pressed rows work for restore as well.
  DrawCaptionBox(c, M.MaxRect(), look.Maximized ? P.Restore : P.Maximize, HTMAXBUTTON, t);
  if (M.Lock()) {
    // Locked: no minimize box; the caption shows through in its place.
    DrawCaptionBox(c, M.LockRect(), P.Locked, HTLOCKBOX, t);
  } else {
    DrawCaptionBox(c, M.MinRect(), P.Minimize, HTMINBUTTON, t);
    DrawCaptionBox(c, M.LockRect(), P.Lock, HTLOCKBOX, t);
  }
}

void TRoundFramePainter::DrawCaptionIcon() {
  if (P.Icon.Width() < 1) return;
  const int C = M.CaptionHeight(), L = M.LeftWidth();
  const int i = P.Icon.Height() / 2;
  const int top = (C - i) / 2;
  TCanvas* c = FCaptionBuf.Canvas();
  // The picture stacks both looks, so the clip must hide the other half. With a picture 108 high
  // and a caption of 54, i is 54 and top is 0; the inactive look is drawn from -54.
  c->SetClipRect(TRect{L, top, L + P.Icon.Width(), top + i});
  c->Draw(L, M.Active() ? top : top - i, &P.Icon);
  c->ClearClip();
}

void TRoundFramePainter::DrawCaptionText(const TRoundFrameLook& look) {
  TCanvas* c = FCaptionBuf.Canvas();
  c->Brush.Style = bsClear;
  if (look.CaptionFont) c->Font.Assign(look.CaptionFont);
  // Must follow the Assign above, which would otherwise overwrite the inactive colour.
  if (!M.Active()) c->Font.SetColor(look.InactiveFontColor);
  c->DrawText(look.Caption, M.CaptionTextRect(), DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
}

void TRoundFramePainter::DrawSide(TBitmap& buffer, const TBitmap& picture, int width, int H) {
  const int C = M.CaptionHeight(), B = M.BottomHeight();
  // What remains between caption and bottom: a height of 499 with C = 54 and B = 10 leaves 435
  // rows.
  const int S = H - B - C;
  if (buffer.Width() != width || buffer.Height() != S) buffer.SetSize(width, S);
  // Only the edge proper is stretched, unless the picture has none.
  const int middle = picture.Height() - C - B;
  TRect source = middle > 0 ? TRect{0, C, width, picture.Height() - B} : TRect{0, 0, width, picture.Height()};
  StretchDrawFrame(buffer.Canvas(), picture, source, TRect{0, 0, width, S}, false);
}

void TRoundFramePainter::DrawLeftBorder(int H) { DrawSide(FLeftBuf, P.Left, M.LeftWidth(), H); }
void TRoundFramePainter::DrawRightBorder(int H) { DrawSide(FRightBuf, P.Right, M.RightWidth(), H); }

void TRoundFramePainter::DrawBottomBorder(int W) {
  const int B = M.BottomHeight(), L = M.LeftWidth(), R = M.RightWidth();
  if (FBottomBuf.Width() != W || FBottomBuf.Height() != B) FBottomBuf.SetSize(W, B);
  TCanvas* c = FBottomBuf.Canvas();
  StretchDrawFrame(c, P.Bottom, TRect{0, 0, P.Bottom.Width(), B}, TRect{L, 0, W - R, B}, true);
  const int lx = M.Active() ? 0 : L, rx = M.Active() ? 0 : R;
  const int lh = P.Left.Height(), rh = P.Right.Height();
  // The bottom corners are the last B rows of the edge pictures, for example rows 195 to 204 of
  // 205, copied unscaled.
  if (L > 0 && B > 0) c->StretchBlt(TRect{0, 0, L, B}, &P.Left, TRect{lx, lh - B, lx + L, lh});
  if (R > 0 && B > 0) c->StretchBlt(TRect{W - R, 0, W, B}, &P.Right, TRect{rx, rh - B, rx + R, rh});
}

void TRoundFramePainter::DrawNCArea(HDC window, const QRegion* clip, const TRoundFrameLook& look) {
  if (!window) return;
  const int W = look.Width, H = look.Height;
  const int C = M.CaptionHeight(), B = M.BottomHeight(), R = M.RightWidth();
  // Only the window context is clipped; the buffers are still composed whole. The clip is lifted
  // at the end so that it does not stay on the caller's context.
  window->SelectClip(clip);
  TCanvas c;
  c.SetHandle(window);
  DrawCaption(W);
  DrawCaptionButtons(look);
  DrawCaptionIcon();
  DrawCaptionText(look);
  c.Draw(0, 0, &FCaptionBuf);
  DrawLeftBorder(H);
  c.Draw(0, C, &FLeftBuf);
  DrawRightBorder(H);
  c.Draw(W - R, C, &FRightBuf);
  DrawBottomBorder(W);
  c.Draw(0, H - B, &FBottomBuf);
  window->SelectClip(nullptr);
}

QRegion RoundRectRegion(int w, int h, int ellipseW, int ellipseH) {
  if (w <= 0 || h <= 0) return QRegion();
  // Radii stop at half the size, so that opposite corners cannot overlap.
  const double rx = std::min(ellipseW, w) / 2.0, ry = std::min(ellipseH, h) / 2.0;
  if (rx < 0.5 || ry < 0.5) return QRegion(0, 0, w, h);
  // Each row is inset by where the corner ellipse crosses its middle.
  auto inset = [&](int y) -> int {
    // dy is the distance from the row's middle to the ellipse's centre line. With w = h = 20 and a
    // 16 by 16 ellipse, row 0 has dy = 7.5, t is about 0.12 and the inset rounds to 5.
    double dy = 0;
    if (y + 0.5 < ry) dy = ry - (y + 0.5);
    else if (y + 0.5 > h - ry) dy = (y + 0.5) - (h - ry);
    else return 0;
    double t = 1.0 - (dy * dy) / (ry * ry);
    double dx = rx - rx * std::sqrt(std::max(0.0, t));
    return static_cast<int>(std::lround(dx));
  };
  QRegion region;
  int start = 0, current = inset(0);
  for (int y = 1; y <= h; ++y) {
    // The -1 after the last row differs from every real inset, so the final band is always closed.
    int next = y < h ? inset(y) : -1;
    if (next != current) {
      // Equal neighbouring rows become one rectangle, which keeps the region small.
      if (w - 2 * current > 0) region += QRect(current, start, w - 2 * current, y - start);
      start = y;
      current = next;
    }
  }
  return region;
}

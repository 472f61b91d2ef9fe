/*
 * Connects a form to its picture frame: window messages go in to the model, and the actions it
 * returns are carried out here on the form. Once loading is done, the form's WindowProc leads to
 * CustomNCProc, which hands the message and a snapshot of the window to the model and runs the
 * answer. Show and resize events renew the rounded region, and a resize also recalculates the
 * boxes.
 */
#include "tool/skin/RoundFormEx.h"

#include "platform/vcl/Exception.h"
#include "tool/skin/SuppressStyle.h"

using namespace Vcl;

namespace {
// Runs while FForm is being initialised, so a wrong owner stops construction before the form
// pointer is used.
TForm* OwnerForm(TComponent* owner) {
  auto* form = dynamic_cast<TForm*>(owner);
  if (!form) throw Exception("The owner of a TRoundFormEx must be a form");
  return form;
}
}  // namespace

TRoundFormEx::TRoundFormEx(TComponent* AOwner) : TComponent(AOwner), FForm(OwnerForm(AOwner)) {
  FCaptionFont.Assign(FForm->Font());
  // Reading the style here is where the form's boxes and frame kind are
  // learnt; the boxes are then the component's to draw and handle.
  FForm->SetWindowStyle(FModel.TakeStyle(FForm->GetWindowStyle()));
}

TRoundFormEx::~TRoundFormEx() {
  // Only what was hooked is put back: a component freed before loading
  // saved nothing and must not wipe the form's own handlers.
  if (IsDesigning() || !FHooked) return;
  FForm->OnResize = FOldResize;
  FForm->OnShow = FOldShow;
  FForm->WindowProc = FOldWndProc;
  if (!FForm->IsDestroying()) ResetFormShape();
}

void TRoundFormEx::Loaded() {
  TComponent::Loaded();
  if (IsDesigning()) return;
  // The old handlers must be saved before they are replaced; the new ones call them, and the
  // destructor puts them back.
  FOldResize = FForm->OnResize;
  FOldShow = FForm->OnShow;
  FOldWndProc = FForm->WindowProc;
  FForm->OnResize = [this](TObject* s) { ResizeForm(s); };
  FForm->OnShow = [this](TObject* s) { ShowForm(s); };
  FForm->WindowProc = [this](TMessage& m) { CustomNCProc(m); };
  FHooked = true;
  FModel.TakeMetricsFromPictures();
}

void TRoundFormEx::SetRadius(int value) {
  if (value == FRadius) return;
  FRadius = value;
  if (!IsDesigning()) SetFormRound(value);
}

void TRoundFormEx::SetLock(bool value) {
  // The model refuses the change when there is no lock picture, and the form's style is then left
  // alone too.
  if (FModel.SetLock(value)) FForm->SetFormStyle(value ? fsStayOnTop : fsNormal);
}

void TRoundFormEx::SetPicture(TBitmap& own, TFramePicture which, const TBitmap* given) {
  own.Assign(given);
  own.Dormant();
  // The model gets only the size, which it needs for edge widths and box rectangles; the pixels
  // stay here.
  FModel.PictureChanged(which, TSize{own.Width(), own.Height()});
}

void TRoundFormEx::ShowForm(TObject* Sender) {
  // The form's own handler goes first, so the region is made from any size it sets.
  if (FOldShow) FOldShow(Sender);
  SetFormRound(FRadius);
}

void TRoundFormEx::ResizeForm(TObject* Sender) {
  if (FOldResize) FOldResize(Sender);
  CalcBoxRects(FForm->Width());
  SetFormRound(FRadius);
}

void TRoundFormEx::SetFormRound(int radius) {
  // The corner sizes are passed as twice the radius: 10 gives 20 by 20.
  QRegion r = RoundRectRegion(FForm->Width() + 1, FForm->Height() + 1, 2 * radius, 2 * radius);
  FForm->SetWindowRgn(&r);
}

void TRoundFormEx::ResetFormShape() {
  QRegion r(0, 0, FForm->Width() + 1, FForm->Height() + 1);
  FForm->SetWindowRgn(&r);
}

void TRoundFormEx::DrawNCArea(const QRegion* screenRegion) {
  HDC dc = FForm->GetWindowDC();
  if (!dc) return;
  TRoundFrameLook look;
  look.Width = FForm->Width();
  look.Height = FForm->Height();
  look.Caption = FForm->Caption();
  look.Maximized = FForm->WindowState() == wsMaximized;
  look.ButtonTransparent = FButtonTransparent;
  look.CaptionFont = &FCaptionFont;
  look.InactiveFontColor = FInactiveFontColor;
  if (screenRegion) {
    // Moves the region from screen to window coordinates: for a form at 200, 100, a region
    // starting at 210, 105 then starts at 10, 5.
    QRegion local = screenRegion->translated(-FForm->Left(), -FForm->Top());
    FPainter.DrawNCArea(dc, &local, look);
  } else {
    FPainter.DrawNCArea(dc, nullptr, look);
  }
  FForm->ReleaseDC(dc);
}

TFrameWindow TRoundFormEx::WindowNow() const {
  TFrameWindow w;
  w.State = FForm->WindowState();
  w.Bounds = FForm->WindowRect();
  w.SystemMenu = FForm->GetSystemMenu();
  return w;
}

void TRoundFormEx::CallOld(TMessage& m) {
  if (FOldWndProc) FOldWndProc(m);
}

void TRoundFormEx::CustomNCProc(TMessage& Message) {
  Run(FModel.Dispatch(Message, WindowNow()), Message);
}

// Actions run strictly in the order of the list, since the model puts a repaint before or after
// the default handling on purpose. The same message is handed to the old procedure for each
// default action, so its result lands in m.
void TRoundFormEx::Run(const TFrameActions& actions, TMessage& m) {
  for (const TFrameAction& a : actions) {
    switch (a.Kind) {
      case TFrameActionKind::Repaint:
        DrawNCArea(nullptr);
        break;
      case TFrameActionKind::PaintRegion: {
        // WParam 1 means the whole window; otherwise a copy of the update
        // region, leaving the sender's region alone.
        QRegion r = a.Region == 1 || a.Region == 0
                        ? QRegion(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height())
                        : *reinterpret_cast<const QRegion*>(a.Region);
        DrawNCArea(&r);
        break;
      }
      case TFrameActionKind::Default:
        CallOld(m);
        break;
      case TFrameActionKind::DefaultSuppressed: {
        // The guard lasts for this block only. It covers the default handling, which would
        // otherwise draw the system's own caption over the pictures.
        TSuppressStyle suppress(FForm, WS_VISIBLE);
        CallOld(m);
        break;
      }
      case TFrameActionKind::SysCommand:
        // The model has no case for this message, so when it comes back through the hook it goes
        // on to the old procedure.
        FForm->Perform(WM_SYSCOMMAND, a.Command, 0);
        break;
      case TFrameActionKind::Close:
        FForm->Perform(WM_CLOSE, 0, 0);
        break;
      case TFrameActionKind::SetStayOnTop:
        FForm->SetFormStyle(a.StayOnTop ? fsStayOnTop : fsNormal);
        break;
      case TFrameActionKind::ShowMenu: {
        UINT chosen = FForm->TrackPopupMenu(a.Menu, a.At.x, a.At.y);
        // The choice goes back to the model, which may refuse it. Its answer holds at most one
        // system command, so the nesting ends there.
        Run(FModel.MenuChosen(chosen), m);
        break;
      }
    }
  }
}

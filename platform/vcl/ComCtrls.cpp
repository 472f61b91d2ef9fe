/*
 * Builds toolbar, list view and status bar controls on top of Qt widgets. A toolbar places its
 * buttons itself, and the buttons call back into it when their parent or style changes, while
 * their pictures come from the bar's image list. A list view keeps its own row objects beside the
 * Qt items of the tree, in the same order, so a position in one is a position in the other.
 */
#include "platform/vcl/ComCtrls.h"

#include <QHeaderView>

namespace Vcl {

namespace {
Qt::Alignment ToQt(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}
}  // namespace

TToolBar::TToolBar(TComponent* AOwner) : TNativeControl(AOwner, new QWidget) {
  SetAlign(alTop);
  SetBounds(0, 0, 150, 29);
}

void TToolBar::SetButtonSize(int w, int h) {
  FButtonWidth = w;
  FButtonHeight = h;
  // The buttons sit at y = 1, so the two extra pixels leave one above and one below: a height of
  // 22 gives a bar of 24.
  SetHeight(h + 2);
  ArrangeButtons();
}

void TToolBar::SetImages(TImageList* images) {
  // Stored before the loop, since each button fetches the list from the bar again.
  FImages = images;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i))) b->UpdatePicture();
}

// Lays the buttons out from left to right in control order and skips other controls. Separators
// keep their own width and the rest take the common one: at width 23, a button, a separator of 8
// and another button start at 0, 23 and 31.
void TToolBar::ArrangeButtons() {
  int x = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    auto* b = dynamic_cast<TToolButton*>(Controls(i));
    if (!b) continue;
    const int w = b->Style() == tbsSeparator ? b->Width() : FButtonWidth;
    b->SetBounds(x, 1, w, FButtonHeight);
    x += w;
  }
}

TToolButton::TToolButton(TComponent* AOwner) : TNativeControl(AOwner, new QToolButton) {
  Button()->setAutoRaise(true);
  Button()->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Button()->setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 23, 22);
  // The button is also the context object, so the connection ends with it.
  QObject::connect(Button(), &QToolButton::clicked, Button(), [this] { Guard([this] { Click(); }); });
}

void TToolButton::SetParent(TWinControl* AParent) {
  // The parent has to change first, because both the picture and the layout depend on the new bar.
  TNativeControl::SetParent(AParent);
  UpdatePicture();
  if (auto* bar = dynamic_cast<TToolBar*>(AParent)) bar->ArrangeButtons();
}

void TToolButton::SetImageIndex(int v) {
  FImageIndex = v;
  UpdatePicture();
}

void TToolButton::SetStyle(TToolButtonStyle v) {
  FStyle = v;
  Button()->setEnabled(v != tbsSeparator);
  // The width is set before the bar arranges its buttons, as the layout reads a separator's width
  // from the control.
  if (v == tbsSeparator) SetWidth(8);
  UpdatePicture();
  if (auto* bar = dynamic_cast<TToolBar*>(Parent())) bar->ArrangeButtons();
}

// Shows the picture from the bar's list, or clears it when there is no bar, no list, or an index
// out of range. Calling it before everything is set is therefore harmless, and each setter can
// simply call it again.
void TToolButton::UpdatePicture() {
  auto* bar = dynamic_cast<TToolBar*>(Parent());
  TImageList* images = bar ? bar->Images() : nullptr;
  if (FStyle == tbsSeparator || !images || FImageIndex < 0 || FImageIndex >= images->Count()) {
    Button()->setIcon(QIcon());
    return;
  }
  Button()->setIcon(images->Icon(FImageIndex));
  Button()->setIconSize(QSize(images->Width(), images->Height()));
}

void TListItem::AddSubItem(const QString& text) {
  // Column 0 belongs to the row itself, so the count is raised first and the first sub-item lands
  // in column 1. Text past the last column is still stored but gets no alignment.
  ++FSubItems;
  FItem->setText(FSubItems, text);
  if (FSubItems < FOwner->ColumnCount()) FItem->setTextAlignment(FSubItems, ToQt(FOwner->ColumnAlignment(FSubItems)));
}

void TListItem::SetImageIndex(int v) {
  FImageIndex = v;
  TImageList* images = FOwner->SmallImages();
  // An index without a picture clears the icon, though the index itself is kept.
  FItem->setIcon(0, images && v >= 0 && v < images->Count() ? images->Icon(v) : QIcon());
}

int TListItem::Index() const { return FOwner->Tree()->indexOfTopLevelItem(FItem); }

void TListItem::SetSelected(bool v) {
  if (v) FOwner->Tree()->setCurrentItem(FItem);
  FItem->setSelected(v);
}

TListView::TListView(TComponent* AOwner) : TNativeControl(AOwner, new QTreeWidget) {
  QTreeWidget* t = Tree();
  t->setRootIsDecorated(false);
  t->setItemsExpandable(false);
  t->setUniformRowHeights(true);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setAllColumnsShowFocus(true);
  t->setColumnCount(0);
  t->header()->setStretchLastSection(false);
  t->header()->setSectionsMovable(false);
  SetBounds(0, 0, 250, 150);
}

TListView::~TListView() {
  // The tree owns the rows' Qt items; the rows go first.
  FItems.clear();
}

void TListView::AddColumn(const QString& caption, int width, TAlignment alignment) {
  // Kept for the rows, which align their sub-items by it. It is added before the count is read, so
  // the new column is n - 1.
  FAlignments.push_back(alignment);
  const int n = ColumnCount();
  QTreeWidget* t = Tree();
  t->setColumnCount(n);
  QTreeWidgetItem* header = t->headerItem();
  header->setText(n - 1, caption);
  header->setTextAlignment(n - 1, ToQt(alignment));
  t->setColumnWidth(n - 1, width);
}

void TListView::SetRowSelect(bool v) {
  Tree()->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TListView::SetReadOnly(bool v) {
  Tree()->setEditTriggers(v ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked);
}

void TListView::SetSmallImages(TImageList* images) {
  FSmallImages = images;
  if (images) Tree()->setIconSize(QSize(images->Width(), images->Height()));
}

TListItem* TListView::Add() {
  // Giving the tree as parent appends the item at the top level, and the row object is appended to
  // match. Selected relies on this shared order.
  auto* item = new QTreeWidgetItem(Tree());
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  FItems.push_back(std::make_unique<TListItem>(this, item));
  return FItems.back().get();
}

void TListView::Clear() {
  // The row objects point at the tree's items, so they go before the items are deleted.
  FItems.clear();
  Tree()->clear();
}

// Maps the chosen Qt item back to its row by position, and returns null when nothing is selected.
TListItem* TListView::Selected() const {
  const QList<QTreeWidgetItem*> chosen = Tree()->selectedItems();
  if (chosen.isEmpty()) return nullptr;
  const int i = Tree()->indexOfTopLevelItem(chosen.first());
  return i >= 0 && i < Count() ? Item(i) : nullptr;
}

TStatusBar::TStatusBar(TComponent* AOwner) : TNativeControl(AOwner, new QStatusBar) {
  static_cast<QStatusBar*>(Widget())->setSizeGripEnabled(false);
  SetAlign(alBottom);
  SetBounds(0, 0, 150, 19);
}

void TStatusBar::SetSimpleText(const QString& text) {
  FText = text;
  // Without a timeout the message stays until it is replaced or cleared.
  static_cast<QStatusBar*>(Widget())->showMessage(text);
}

}  // namespace Vcl

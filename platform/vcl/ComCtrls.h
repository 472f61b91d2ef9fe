#pragma once
// The common controls: tool bar, list view in report style, status bar.
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "platform/vcl/TImageList.h"
#include "platform/vcl/TNativeControl.h"

namespace Vcl {

class TToolButton;

// A row of tool buttons of one size with pictures from an image list.
class TToolBar : public TNativeControl {
 public:
  explicit TToolBar(TComponent* AOwner);
  int ButtonWidth() const { return FButtonWidth; }
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonSize(int w, int h);
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* images);
  // Places the buttons left to right, in the order they were added.
  void ArrangeButtons();

 private:
  int FButtonWidth = 23;
  int FButtonHeight = 22;
  TImageList* FImages = nullptr;
};

enum TToolButtonStyle { tbsButton, tbsSeparator };

// One button of a tool bar (QToolButton): a picture of the bar's image
// list, a hint, a click; or a gap of its own width when a separator.
class TToolButton : public TNativeControl {
 public:
  explicit TToolButton(TComponent* AOwner);
  QToolButton* Button() const { return static_cast<QToolButton*>(Widget()); }
  void SetParent(TWinControl* AParent) override;
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle v);
  void PerformClick() { Button()->click(); }
  // Takes the picture again from the bar's image list.
  void UpdatePicture();

 private:
  int FImageIndex = -1;
  TToolButtonStyle FStyle = tbsButton;
};

class TListView;

// One row: its caption (the first column), the texts of the other columns
// and a picture of the view's small images.
class TListItem {
 public:
  TListItem(TListView* owner, QTreeWidgetItem* item) : FOwner(owner), FItem(item) {}
  QString Caption() const { return FItem->text(0); }
  void SetCaption(const QString& text) { FItem->setText(0, text); }
  // Adds the text of the next column.
  void AddSubItem(const QString& text);
  int SubItemCount() const { return FSubItems; }
  QString SubItem(int i) const { return i >= 0 && i < FSubItems ? FItem->text(i + 1) : QString(); }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  int Index() const;
  bool Selected() const { return FItem->isSelected(); }
  void SetSelected(bool v);
  QTreeWidgetItem* Item() const { return FItem; }

 private:
  TListView* FOwner;
  QTreeWidgetItem* FItem;  // owned by the tree
  int FSubItems = 0;
  int FImageIndex = -1;
};

// A list view in report style (QTreeWidget without a tree): columns with
// captions, widths and alignments, whole rows selected, one at a time,
// never edited in place.
class TListView : public TNativeControl {
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;
  QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(Widget()); }
  void AddColumn(const QString& caption, int width, TAlignment alignment = taLeftJustify);
  int ColumnCount() const { return static_cast<int>(FAlignments.size()); }
  TAlignment ColumnAlignment(int i) const { return FAlignments.at(static_cast<size_t>(i)); }
  void SetRowSelect(bool v);
  void SetReadOnly(bool v);
  TImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TImageList* images);

  int Count() const { return static_cast<int>(FItems.size()); }
  TListItem* Item(int i) const { return FItems.at(static_cast<size_t>(i)).get(); }
  TListItem* Add();
  void Clear();
  // The selected row, or null.
  TListItem* Selected() const;

 private:
  std::vector<std::unique_ptr<TListItem>> FItems;
  std::vector<TAlignment> FAlignments;
  TImageList* FSmallImages = nullptr;
};

// A status bar with one simple text.
class TStatusBar : public TNativeControl {
 public:
  explicit TStatusBar(TComponent* AOwner);
  void SetSimpleText(const QString& text);
  QString SimpleText() const { return FText; }

 private:
  QString FText;
};

}  // namespace Vcl

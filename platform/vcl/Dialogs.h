#pragma once
// The file dialogs and the folder chooser, over Qt's own (not the desktop's)
// file dialog, so that they look alike everywhere and tests can answer them.
#include <QString>

#include "platform/vcl/TComponent.h"

class QFileDialog;

namespace Vcl {

// Shared by the open and save dialogs. Filter is "description|pattern"
// pairs joined by "|"; FilterIndex counts from 1. FileName is the chosen
// path, and the name offered when the dialog opens.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner);
  QString FileName;
  QString Filter;
  int FilterIndex = 1;
  QString InitialDir;
  QString Title;
  // Added, with a point, to a chosen name that has no extension.
  QString DefaultExt;
  // Shows the dialog modally; true when the user chose a file.
  bool Execute();

 protected:
  virtual bool Saving() const { return false; }

 private:
  void Prepare(QFileDialog& dialog) const;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

 protected:
  bool Saving() const override { return true; }
};

// Lets the user choose a folder (its object name is "BrowseForFolder");
// true with the folder's path when one was chosen.
bool BrowseForFolder(const QString& title, QString& folder);

// The filter pairs as Qt's name filters ("description (pattern)").
QStringList NameFilters(const QString& filter);

}  // namespace Vcl

/*
 * Sets up Qt file dialogs from plain fields and copies the answer back. Execute makes a new dialog
 * for a call, lets Prepare load the fields into it, and writes FileName and FilterIndex only once
 * a path was accepted. The save dialog differs just in what Saving answers.
 */
#include "platform/vcl/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace Vcl {

QStringList NameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split('|');
  // An odd last part is dropped; "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TOpenDialog::Prepare(QFileDialog& dialog) const {
  dialog.setObjectName(Name());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The tool asks about overwriting itself, where it needs to.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Saving() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Title.isEmpty()) dialog.setWindowTitle(Title);
  const QStringList filters = NameFilters(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex 2 picks filters[1]; one out of range falls back to the first.
    const int index = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex - 1 : 0;
    dialog.selectNameFilter(filters[index]);
  }
  const QFileInfo offered(FileName);
  // InitialDir wins over the folder of an absolute FileName; the bare name is selected after the
  // folder is set.
  if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
  else if (!FileName.isEmpty() && offered.isAbsolute()) dialog.setDirectory(offered.absolutePath());
  if (!FileName.isEmpty()) dialog.selectFile(offered.fileName());
}

bool TOpenDialog::Execute() {
  QFileDialog dialog;
  Prepare(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  QString path = chosen.first();
  // With DefaultExt "txt", "notes" becomes "notes.txt", unless a file "notes" already exists.
  if (!DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).exists())
    path += "." + DefaultExt;
  FileName = path;
  // Back to counting from 1; an unknown filter leaves FilterIndex alone.
  const int filter = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  if (filter >= 0) FilterIndex = filter + 1;
  return true;
}

// folder is the starting place going in, and stays untouched on cancel.
bool BrowseForFolder(const QString& title, QString& folder) {
  QFileDialog dialog;
  dialog.setObjectName("BrowseForFolder");
  dialog.setWindowTitle(title);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  folder = chosen.isEmpty() ? QString() : chosen.first();
  return true;
}

}  // namespace Vcl

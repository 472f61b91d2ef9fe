#pragma once
#include <memory>

#include "foundation/text/AnsiString.h"
#include "orderconn/records/TDataset.h"
#include "orderconn/records/TFixedFormat.h"

namespace UFC {

// Renders records of one layout: bind a layout, clear, set values, render.
// Not thread-safe: the connection renders under its render lock.
class TRenderData {
 public:
  TRenderData();
  TRenderData(const TRenderData&) = delete;
  TRenderData& operator=(const TRenderData&) = delete;
  virtual ~TRenderData();

  // Binds a layout (not owned; it must outlive this object) with a fresh
  // record; true when the layout has fields. A layout without fields leaves
  // nothing bound.
  bool SetFormat(const TFixedFormat* format);
  // Every value back to its default.
  void Clear();
  // Unknown names are ignored.
  void SetValue(const AnsiString& name, const AnsiString& value);
  void SetIntValue(const AnsiString& name, int value);
  // The same for names and values held as C texts, without making strings of
  // them first; a null value is the empty text.
  void SetValue(const char* name, const char* value);
  void SetIntValue(const char* name, int value);
  // The same by field number (of the bound layout's schema); -1 or another
  // unknown number is ignored.
  void SetValueAt(int index, const char* value);
  void SetValueAt(int index, const AnsiString& value);
  void SetIntValueAt(int index, int value);
  // The rendered line; empty when no layout or record is bound.
  AnsiString Render() const;

  const TRecord* Record() const { return record_; }
  // The bound layout; null when none is bound.
  const TFixedFormat* Format() const { return format_; }

 private:
  const TFixedFormat* format_ = nullptr;
  std::unique_ptr<TDataset> dataset_;
  TRecord* record_ = nullptr;  // owned by dataset_
};

}  // namespace UFC

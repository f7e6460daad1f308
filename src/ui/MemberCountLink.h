// The blue member count of a group row works as a link: over the count (or
// the parenthesis after it) the pointer becomes a hand and the count is
// underlined; a click opens the group's members, one per line, in a hint
// window centred on the pointer.  The pointer stays hidden over the list until
// it moves more than 2 pixels, which also closes the hint, as does the pointer
// leaving the list.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "network/HostRows.h"
#include "ui/Window.h"

namespace ravo {

class MemberHintWindow : public Window {
 public:
  // The owner and font of the window, which is made when it first shows.
  void Prepare(HWND owner, HFONT font);
  // Shown with the text in the rectangle (screen coordinates), not activated.
  void Show(const std::wstring& text, const RECT& bounds);
  void Hide();
  void SetFont(HFONT font) { font_ = font; }
  bool Visible() const { return Handle() && IsWindowVisible(Handle()); }
  const std::wstring& Text() const { return text_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool Create();

  HWND owner_ = nullptr;
  HFONT font_ = nullptr;
  std::wstring text_;
};

class MemberCountLink {
 public:
  using RowAt = std::function<const THostRow*(int index)>;
  enum class Pointer { Default, Hand, Hidden };

  MemberCountLink() = default;
  ~MemberCountLink();
  MemberCountLink(const MemberCountLink&) = delete;
  MemberCountLink& operator=(const MemberCountLink&) = delete;

  // Watches the list's mouse; the hint is owned by `owner`.
  bool Attach(HWND list, HWND owner, HFONT font, RowAt rowAt);
  // A click of the left button at a point of the list (the list reports it
  // after its own handling of the button).
  void Click(POINT point);
  // The member list closes and the count is drawn plain: the pointer left
  // the list, or the window left the screen.
  void Close();
  void SetFont(HFONT font) {
    font_ = font;
    hint_.SetFont(font);
  }
  // The row whose count is drawn underlined now, or -1.
  int UnderlinedRow() const { return underlined_; }
  Pointer PointerShape() const { return pointer_; }
  const MemberHintWindow& Hint() const { return hint_; }
  // Widths of a group row's label text up to its count and through the ")".
  void CountWidths(const THostRow& row, int& before, int& through) const;

 private:
  static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void MouseMove(POINT point);
  void SetUnderlined(int row);
  void ApplyPointer() const;

  HWND list_ = nullptr;
  HFONT font_ = nullptr;
  RowAt rowAt_;
  MemberHintWindow hint_;
  POINT anchor_{};  // where the member list was last opened, in list coordinates
  Pointer pointer_ = Pointer::Default;
  int underlined_ = -1;
  bool tracking_ = false;  // the list is told when the pointer leaves it
};

}  // namespace ravo

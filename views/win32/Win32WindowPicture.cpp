// A picture of a form's window, frame included, saved as PNG through the Windows Imaging
// Component.
#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

#include <string>
#include <vector>

#include "controls/Forms.h"
#include "platform/win32/WideText.h"
#include "views/win32/Win32ControlView.h"

namespace win32view {

namespace {

// Releases a COM interface when it goes.
template <class T>
class Held {
 public:
  Held() = default;
  ~Held() {
    if (p_ != nullptr) p_->Release();
  }
  // Copies are deleted so that each interface is released exactly once, by the Held that received
  // it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Out hands the address of the held pointer to a creating call to fill. It does not release what
  // p_ already holds, so each Held in this file is filled only once.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The window as it draws itself, as 32-bit pixels from the top row down.
bool Capture(HWND window, int& width, int& height, std::vector<BYTE>& pixels) {
  RECT frame{};
  // GetWindowRect gives the outer frame in screen coordinates, so the picture includes the border
  // and title bar. For example, left 100 and right 420 give a width of 320.
  if (!GetWindowRect(window, &frame)) return false;
  width = frame.right - frame.left;
  height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen DC, not the memory DC, because a new memory DC
  // holds only a 1×1 monochrome bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ was = SelectObject(memory, bitmap);
  // PrintWindow asks the window to draw itself into the memory DC, so windows lying over it on
  // screen do not appear in the picture.
  const bool printed = PrintWindow(window, memory, 0) != FALSE;
  // The bitmap is selected back out before GetDIBits reads it, since GetDIBits needs a bitmap that
  // is not selected into a DC.
  SelectObject(memory, was);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Each pixel takes 4 bytes, so 320×240 gives 307200 bytes. The multiplication is done in size_t
  // so that it cannot overflow int.
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  // The capture only succeeds if every row is copied. The GDI objects are freed whether or not it
  // succeeds.
  const bool read = printed && GetDIBits(memory, bitmap, 0, static_cast<UINT>(height),
                                         pixels.data(), &info, DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return read;
}

// Each step runs only if the one before it succeeded. Whatever was made is released by the Held
// destructors when the function returns.
bool WritePng(const std::wstring& path, int width, int height, std::vector<BYTE>& pixels) {
  Held<IWICImagingFactory> factory;
  Held<IWICStream> stream;
  Held<IWICBitmapEncoder> encoder;
  Held<IWICBitmapFrameEncode> frame;
  const UINT stride = static_cast<UINT>(width) * 4;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(factory.Out()))) &&
         SUCCEEDED(factory->CreateStream(stream.Out())) &&
         SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) &&
         SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(frame.Out(), nullptr)) &&
         SUCCEEDED(frame->Initialize(nullptr)) &&
         SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
         SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGR &&
         SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride,
                                      stride * static_cast<UINT>(height), pixels.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace

bool SaveWindowPicture(TForm& form, const std::string& path) {
  HWND window = WindowOf(form);
  if (window == nullptr || !IsWindowVisible(window)) return false;
  int width = 0;
  int height = 0;
  std::vector<BYTE> pixels;
  if (!Capture(window, width, height, pixels)) return false;
  // COM is initialized for just this call. A second initialization in the same apartment mode
  // still counts as success and is balanced by the CoUninitialize below.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool written = WritePng(platform::Wide(path), width, height, pixels);
  if (SUCCEEDED(com)) CoUninitialize();
  return written;
}

}  // namespace win32view

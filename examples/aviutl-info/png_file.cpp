/*
 * Repacks a BGRA frame into 24-bit rows and has the Windows Imaging Component encode them to a PNG
 * file. The frame is checked and converted before COM is touched, so a rejected one leaves no file
 * behind. After that each step builds on the one before: factory, stream, encoder, frame, pixels,
 * then the two commits. The first failure ends the call with a text naming the step, and the scope
 * objects release what was acquired.
 */
#include "png_file.hpp"

#include <windows.h>
#include <wincodec.h>

#include <vector>

namespace examples {

namespace {

// Releases a COM interface at scope exit.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (_p != nullptr) _p->Release();
    }
    // For an empty pointer only: a reference already held would be overwritten without a Release.
    T** Out() { return &_p; }
    T* operator->() const { return _p; }
    T* Get() const { return _p; }

private:
    T* _p = nullptr;
};

class ComScope {
public:
    ComScope() : _ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        // Balances a successful CoInitializeEx only, S_FALSE included. It fails on a thread
        // already set up in another mode, and uninitialising then would undo that earlier setup.
        if (_ok) ::CoUninitialize();
    }

private:
    bool _ok;
};

std::wstring Failed(const wchar_t* step, HRESULT hr) {
    wchar_t text[96];
    swprintf(text, 96, L"%ls failed (0x%08lX)", step, static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

std::wstring WritePng(const std::wstring& path, std::span<const std::uint8_t> bgra, std::int32_t width,
                      std::int32_t height) {
    if (width <= 0 || height <= 0 || bgra.size() < static_cast<std::size_t>(width) * height * 4) {
        return L"the frame is empty or too short";
    }
    // 24-bit rows padded to 4 bytes.
    const UINT stride = static_cast<UINT>((width * 3 + 3) & ~3);
    std::vector<BYTE> bgr(static_cast<std::size_t>(stride) * height);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = bgra.data() + static_cast<std::size_t>(y) * width * 4;
        BYTE* dst = bgr.data() + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }

    // Declared before the interface pointers, so it is destroyed after them and COM is still up
    // when they are released.
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Out()));
    if (FAILED(hr)) return Failed(L"creating the imaging factory", hr);
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.Out()))) return Failed(L"creating a stream", hr);
    if (FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) return Failed(L"opening the file", hr);
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()))) {
        return Failed(L"creating the PNG encoder", hr);
    }
    if (FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) return Failed(L"starting the encoder", hr);
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(hr = encoder->CreateNewFrame(frame.Out(), nullptr))) return Failed(L"creating the frame", hr);
    if (FAILED(hr = frame->Initialize(nullptr))) return Failed(L"starting the frame", hr);
    if (FAILED(hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)))) return Failed(L"sizing", hr);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(hr = frame->SetPixelFormat(&format))) return Failed(L"choosing the pixel format", hr);
    // SetPixelFormat writes back the format the encoder will use, so its success alone does not
    // prove that BGR was accepted.
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) return L"the PNG encoder does not take 24-bit BGR";
    if (FAILED(hr = frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(bgr.size()), bgr.data()))) {
        return Failed(L"writing the pixels", hr);
    }
    // The frame has to be committed before the encoder, whose commit completes the file.
    if (FAILED(hr = frame->Commit())) return Failed(L"finishing the frame", hr);
    if (FAILED(hr = encoder->Commit())) return Failed(L"finishing the file", hr);
    return {};
}

}  // namespace examples

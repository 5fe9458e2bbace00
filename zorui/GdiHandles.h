// Owners of the GDI handles the splash code creates: device and information contexts, GDI
// objects, and a selection undone before its context goes. UI thread only.
#pragma once

#include <windows.h>

namespace CKest {

// A context from CreateCompatibleDC or CreateIC; DeleteDC on destruction.
class ScopedDC {
public:
    explicit ScopedDC(HDC dc) : m_dc(dc) {}
    ~ScopedDC()
    {
        if (m_dc != nullptr) {
            DeleteDC(m_dc);
        }
    }
    ScopedDC(const ScopedDC&) = delete;
    ScopedDC& operator=(const ScopedDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

// A bitmap, region or other GDI object; DeleteObject on destruction unless released.
template <typename T>
class ScopedGdiObject {
public:
    explicit ScopedGdiObject(T object = nullptr) : m_object(object) {}
    ~ScopedGdiObject() { Reset(nullptr); }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
    T Get() const { return m_object; }
    T Release()
    {
        T object = m_object;
        m_object = nullptr;
        return object;
    }
    void Reset(T object)
    {
        if (m_object != nullptr) {
            DeleteObject(m_object);
        }
        m_object = object;
    }

private:
    T m_object;
};

// Selects an object into a context and puts the previous one back on destruction.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~ScopedSelection()
    {
        if (m_previous != nullptr && m_previous != HGDI_ERROR) {
            SelectObject(m_dc, m_previous);
        }
    }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

}  // namespace CKest

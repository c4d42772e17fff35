#ifndef QUILLFEN_SUPPORT_SHAREDBODY_H
#define QUILLFEN_SUPPORT_SHAREDBODY_H

// The counted pointer behind the shared-body handles (Query, Row, Result,
// OmniString): copies share one body and the last copy to go deletes it. The body holds
// its own count (a member `count` starting at 1, atomic where copies cross threads) and
// frees what it owns in its destructor.
template <typename Body>
class SharedBody {
public:
    SharedBody() = default;
    // Takes over a new body whose count is 1.
    explicit SharedBody(Body* body) : body(body) {}
    SharedBody(const SharedBody& other) : body(other.body) {
        if (body) ++body->count;
    }
    SharedBody& operator=(const SharedBody& other) {
        if (body == other.body) return *this;
        Release();
        body = other.body;
        if (body) ++body->count;
        return *this;
    }
    ~SharedBody() { Release(); }

    void Reset(Body* newBody = nullptr) {
        Release();
        body = newBody;
    }

    Body* Get() const { return body; }
    Body* operator->() const { return body; }
    Body& operator*() const { return *body; }
    explicit operator bool() const { return body != nullptr; }

private:
    void Release() {
        if (body && --body->count == 0) delete body;
        body = nullptr;
    }

    Body* body = nullptr;
};

#endif

/* A LADSPA plug-in that goes wrong in one chosen way (FAULT_CRASH, FAULT_HANG, FAULT_NAN,
   FAULT_NO_DESCRIPTOR), or a plain gain of 0.5 without one: the host's checks are tried on it. */
#include <ladspa.h>
#include <math.h>
#include <stdlib.h>

/* A minimal LADSPA gain plug-in whose build flags choose how it misbehaves. The host finds the
   descriptor through the exported function, creates an instance, connects the three port pointers
   and then runs blocks through them. The instance owns only this struct; the buffers belong to the
   host, and every port must be connected before a run. */
typedef struct {
  LADSPA_Data* in;
  LADSPA_Data* out;
  LADSPA_Data* gain;
} Faulty;

static LADSPA_Handle Instantiate(const LADSPA_Descriptor* d, unsigned long rate) {
  (void)d; (void)rate;
  return calloc(1, sizeof(Faulty));
}

static void Connect(LADSPA_Handle h, unsigned long port, LADSPA_Data* data) {
  Faulty* f = (Faulty*)h;
  if (port == 0) f->in = data;
  else if (port == 1) f->out = data;
  else f->gain = data;
}

/* Both the pointer and its target are volatile, so the compiler must really load the null and
   perform the store instead of dropping it. */
static volatile int* volatile nowhere = 0;

static void Run(LADSPA_Handle h, unsigned long n) {
  Faulty* f = (Faulty*)h;
#if defined(FAULT_CRASH)
  *nowhere = 1;
#elif defined(FAULT_HANG)
  for (;;) {}
#endif
  for (unsigned long i = 0; i < n; ++i) {
#if defined(FAULT_NAN)
    /* Only non-zero input gives NaN, so a check that feeds silence alone sees clean zeros. */
    f->out[i] = f->in[i] != 0.0f ? NAN : 0.0f;
#else
    f->out[i] = f->in[i] * *f->gain;
#endif
  }
}

static void Cleanup(LADSPA_Handle h) { free(h); }

static const LADSPA_PortDescriptor kPorts[3] = {LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
                                                 LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
                                                 LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL};
static const char* const kNames[3] = {"Input", "Output", "Gain"};
/* The middle of the 0 to 1 range makes the default gain 0.5. */
static const LADSPA_PortRangeHint kHints[3] = {
    {0, 0, 0}, {0, 0, 0},
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_MIDDLE, 0.0f, 1.0f}};

static const LADSPA_Descriptor kDescriptor = {
    9001, "faulty", LADSPA_PROPERTY_HARD_RT_CAPABLE, "Faulty test plug-in", "Valmora tests", "None",
    3, kPorts, kNames, kHints, 0, Instantiate, Connect, 0, Run, 0, 0, 0, Cleanup};

#if !defined(FAULT_NO_DESCRIPTOR)
const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) { return index == 0 ? &kDescriptor : 0; }
#else
/* Under this name a lookup of ladspa_descriptor finds nothing, though the library itself still
   loads. */
const LADSPA_Descriptor* not_a_descriptor(unsigned long index) { return index == 0 ? &kDescriptor : 0; }
#endif

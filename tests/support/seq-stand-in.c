/* A stand-in for the ALSA sequencer, preloaded into a host (LD_PRELOAD) where there is no
 * /dev/snd/seq, as in a container: hosts such as Qtractor refuse to start their engine, audio
 * included, when snd_seq_open fails. It covers the calls that take a sequencer handle; the
 * info structures' own accessors (the *_sizeof, _get and _set functions) stay ALSA's.
 * No MIDI ever flows: every port exists only here, nothing arrives and what is sent is dropped.
 *
 * Built with the host's ALSA headers; the few ALSA functions used here resolve in the host. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

/* The handle is opaque to callers, so this one holds only what the fakes below need. */
struct _snd_seq {
    int client;
    int nextPort;
    int pipe[2]; /* its read end is the descriptor to poll: open, never readable */
    snd_seq_queue_tempo_t *tempo;
};

static int nextClient = 128; /* where the kernel numbers user clients from */

/* Opening always succeeds; each handle is a client of its own, like a real open. */
int snd_seq_open (snd_seq_t **handle, const char *name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;
    snd_seq_t *seq = calloc (1, sizeof *seq);
    if (seq == NULL)
        return -ENOMEM;
    if (pipe (seq->pipe) != 0 || snd_seq_queue_tempo_malloc (&seq->tempo) != 0) {
        free (seq);
        return -ENOMEM;
    }
    /* A queue that was never set reads as the kernel's: 120 BPM, 96 PPQ, no skew. */
    snd_seq_queue_tempo_set_tempo (seq->tempo, 500000);
    snd_seq_queue_tempo_set_ppq (seq->tempo, 96);
    snd_seq_queue_tempo_set_skew (seq->tempo, 0x10000);
    snd_seq_queue_tempo_set_skew_base (seq->tempo, 0x10000);
    seq->client = __atomic_fetch_add (&nextClient, 1, __ATOMIC_RELAXED);
    *handle = seq;
    return 0;
}

int snd_seq_close (snd_seq_t *seq)
{
    close (seq->pipe[0]);
    close (seq->pipe[1]);
    snd_seq_queue_tempo_free (seq->tempo);
    free (seq);
    return 0;
}

int snd_seq_client_id (snd_seq_t *seq) { return seq->client; }
int snd_seq_set_client_name (snd_seq_t *seq, const char *name) { (void) seq, (void) name; return 0; }

/* Hosts hand the descriptor to poll() or a socket notifier, which must get a real one. */
int snd_seq_poll_descriptors_count (snd_seq_t *seq, short events) { (void) seq, (void) events; return 1; }

int snd_seq_poll_descriptors (snd_seq_t *seq, struct pollfd *pfds, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    pfds[0].fd = seq->pipe[0];
    pfds[0].events = events;
    pfds[0].revents = 0;
    return 1;
}

/* Ports and queues get numbers, as callers keep them; subscribing to them always works. */
int snd_seq_create_simple_port (snd_seq_t *seq, const char *name, unsigned int caps, unsigned int type)
{
    (void) name, (void) caps, (void) type;
    return seq->nextPort++;
}
int snd_seq_delete_simple_port (snd_seq_t *seq, int port) { (void) seq, (void) port; return 0; }
int snd_seq_get_port_info (snd_seq_t *seq, int port, snd_seq_port_info_t *info) { (void) seq, (void) port, (void) info; return 0; }
int snd_seq_set_port_info (snd_seq_t *seq, int port, snd_seq_port_info_t *info) { (void) seq, (void) port, (void) info; return 0; }
int snd_seq_subscribe_port (snd_seq_t *seq, snd_seq_port_subscribe_t *sub) { (void) seq, (void) sub; return 0; }
int snd_seq_unsubscribe_port (snd_seq_t *seq, snd_seq_port_subscribe_t *sub) { (void) seq, (void) sub; return 0; }
int snd_seq_alloc_queue (snd_seq_t *seq) { (void) seq; return 0; }
int snd_seq_free_queue (snd_seq_t *seq, int q) { (void) seq, (void) q; return 0; }
int snd_seq_set_queue_timer (snd_seq_t *seq, int q, snd_seq_queue_timer_t *timer) { (void) seq, (void) q, (void) timer; return 0; }
int snd_seq_control_queue (snd_seq_t *seq, int q, int type, int value, snd_seq_event_t *ev) { (void) seq, (void) q, (void) type, (void) value, (void) ev; return 0; }

/* The queue keeps the tempo it was given, since hosts read it back to correct their drift;
 * its clock never runs (the status stays as the caller cleared it: tick 0). */
int snd_seq_set_queue_tempo (snd_seq_t *seq, int q, snd_seq_queue_tempo_t *tempo)
{
    (void) q;
    snd_seq_queue_tempo_copy (seq->tempo, tempo);
    return 0;
}
int snd_seq_get_queue_tempo (snd_seq_t *seq, int q, snd_seq_queue_tempo_t *tempo)
{
    (void) q;
    snd_seq_queue_tempo_copy (tempo, seq->tempo);
    return 0;
}
int snd_seq_get_queue_status (snd_seq_t *seq, int q, snd_seq_queue_status_t *status) { (void) seq, (void) q, (void) status; return 0; }

/* The system has no other clients or ports to list, and nobody is subscribed to ours. */
int snd_seq_query_next_client (snd_seq_t *seq, snd_seq_client_info_t *info) { (void) seq, (void) info; return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t *seq, snd_seq_port_info_t *info) { (void) seq, (void) info; return -ENOENT; }
int snd_seq_get_any_client_info (snd_seq_t *seq, int client, snd_seq_client_info_t *info) { (void) seq, (void) client, (void) info; return -ENOENT; }
int snd_seq_get_any_port_info (snd_seq_t *seq, int client, int port, snd_seq_port_info_t *info) { (void) seq, (void) client, (void) port, (void) info; return -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t *seq, snd_seq_query_subscribe_t *subs) { (void) seq, (void) subs; return -ENOENT; }

/* Nothing ever arrives; whatever is sent is accepted and dropped. */
int snd_seq_event_input (snd_seq_t *seq, snd_seq_event_t **ev) { (void) seq; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t *seq, int fetch) { (void) seq, (void) fetch; return 0; }
int snd_seq_event_output (snd_seq_t *seq, snd_seq_event_t *ev) { (void) seq, (void) ev; return 0; }
int snd_seq_event_output_direct (snd_seq_t *seq, snd_seq_event_t *ev) { (void) seq, (void) ev; return 0; }
int snd_seq_drain_output (snd_seq_t *seq) { (void) seq; return 0; }
int snd_seq_drop_output (snd_seq_t *seq) { (void) seq; return 0; }
int snd_seq_drop_input (snd_seq_t *seq) { (void) seq; return 0; }
int snd_seq_remove_events (snd_seq_t *seq, snd_seq_remove_events_t *info) { (void) seq, (void) info; return 0; }

/* An ALSA output device for the sound tests: it takes 16-bit stereo samples at a fixed rate,
 * consumes them at the pace of the wall clock as a sound card would (ALSA's null device takes
 * them as fast as they come, which runs Wine's audio faster than real time), and appends every
 * sample it receives to a raw file the tests read. A stall of the writer stops the clock instead
 * of counting silence, so the file holds exactly what reached the device, in order.
 *
 * Configured as:  pcm_type.morvaclock { lib "/path/libasound_module_pcm_morvaclock.so" }
 *                 pcm.!default { type morvaclock  file "/path/out.raw"  rate 44100  period 0 }
 * period: the longest period it offers in frames (0: up to 1 MiB, whatever the writer asks for;
 * Wine's ALSA driver asks for 10 ms). */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int out;                 /* the raw file */
    int wake[2];             /* always readable: the device never makes a writer wait */
    uint64_t transferred;    /* frames received since start */
    uint64_t clock_base;     /* frames the clock counted before the last restart */
    struct timespec since;   /* when the clock last restarted */
    int running;
} clock_pcm;

static uint64_t clock_frames(clock_pcm *c) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double seconds = (now.tv_sec - c->since.tv_sec) + (now.tv_nsec - c->since.tv_nsec) / 1e9;
    return c->clock_base + (uint64_t)(seconds * c->io.rate);
}

static void restart_clock(clock_pcm *c, uint64_t at) {
    clock_gettime(CLOCK_MONOTONIC, &c->since);
    c->clock_base = at;
}

static int clock_start(snd_pcm_ioplug_t *io) {
    clock_pcm *c = io->private_data;
    restart_clock(c, c->transferred < c->clock_base ? c->transferred : c->clock_base);
    c->running = 1;
    return 0;
}

static int clock_stop(snd_pcm_ioplug_t *io) {
    ((clock_pcm *)io->private_data)->running = 0;
    return 0;
}

static int clock_prepare(snd_pcm_ioplug_t *io) {
    clock_pcm *c = io->private_data;
    c->transferred = c->clock_base = 0;
    c->running = 0;
    return 0;
}

static snd_pcm_sframes_t clock_pointer(snd_pcm_ioplug_t *io) {
    clock_pcm *c = io->private_data;
    uint64_t played = c->running ? clock_frames(c) : c->clock_base;
    if (played > c->transferred) {   /* the writer fell behind: the clock waits for it */
        played = c->transferred;
        restart_clock(c, played);
    }
    return (snd_pcm_sframes_t)(played % io->buffer_size);
}

static snd_pcm_sframes_t clock_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    clock_pcm *c = io->private_data;
    const char *from = (const char *)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
    size_t bytes = size * 4, done = 0;
    while (done < bytes) {
        const ssize_t n = write(c->out, from + done, bytes - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    c->transferred += size;
    return (snd_pcm_sframes_t)size;
}

static int clock_close(snd_pcm_ioplug_t *io) {
    clock_pcm *c = io->private_data;
    close(c->out);
    close(c->wake[0]);
    close(c->wake[1]);
    free(c);
    return 0;
}

static const snd_pcm_ioplug_callback_t clock_callbacks = {
    .start = clock_start,
    .stop = clock_stop,
    .pointer = clock_pointer,
    .transfer = clock_transfer,
    .close = clock_close,
    .prepare = clock_prepare,
};

SND_PCM_PLUGIN_DEFINE_FUNC(morvaclock) {
    snd_config_iterator_t i, next;
    const char *file = NULL;
    long rate = 44100, period = 0;
    (void)root;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "file") && snd_config_get_string(n, &file) == 0) continue;
        if (!strcmp(id, "rate") && snd_config_get_integer(n, &rate) == 0) continue;
        if (!strcmp(id, "period") && snd_config_get_integer(n, &period) == 0) continue;
        SNDERR("morvaclock: unknown field %s", id);
        return -EINVAL;
    }
    if (file == NULL || stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    clock_pcm *c = calloc(1, sizeof(*c));
    if (c == NULL) return -ENOMEM;
    c->out = open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (c->out < 0 || pipe(c->wake) != 0) {
        free(c);
        return -errno;
    }
    write(c->wake[1], "x", 1);
    c->io.version = SND_PCM_IOPLUG_VERSION;
    c->io.name = "Morva test clock";
    c->io.callback = &clock_callbacks;
    c->io.private_data = c;
    c->io.poll_fd = c->wake[0];
    c->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
    if (err < 0) {
        close(c->out);
        free(c);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int format[] = {SND_PCM_FORMAT_S16_LE};
    if ((err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_RATE, rate, rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64,
                                               period > 16 ? (unsigned int)period * 4 : 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 4 << 20)) < 0) {
        snd_pcm_ioplug_delete(&c->io);
        return err;
    }
    *pcmp = c->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(morvaclock);

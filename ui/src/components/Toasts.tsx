import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { DownloadProgress } from '../bridge/records';
import type { StringKey, Translate } from '../i18n';
import { nextAnnouncement, type Announcement } from '../lib/announce';
import { copyText } from '../lib/errors';
import { formatBytes, formatDuration, formatSpeed } from '../lib/format';
import { stepLine } from '../lib/progress';
import { addSample, secondsLeft, type ByteSample } from '../lib/timeLeft';
import type { Notice } from '../store/launcher';
import { CloseIcon } from './Icons';

const STAGE_LABELS: Record<string, StringKey> = {
  auth: 'progress.auth',
  install: 'progress.install',
  ready: 'progress.ready',
  launch: 'progress.launch',
  update: 'progress.update',
};

export function stageLabel(stage: string, t: Translate): string {
  return t(Object.hasOwn(STAGE_LABELS, stage) ? STAGE_LABELS[stage]! : 'progress.default');
}

const known = (n: number | null | undefined): n is number => typeof n === 'number' && Number.isFinite(n) && n >= 0;

interface ProgressCardProps {
  progress: DownloadProgress;
  /** Where the operation's bar stands (the store's, never moving back); the record's own percent without it. */
  bar?: number;
  t: Translate;
  language: string | null | undefined;
  /** Shown while an install or launch preparation can still be stopped. */
  onCancel?: () => void;
  cancelling?: boolean;
  now?: () => number;
}

export function ProgressCard({ progress, bar, t, language, onCancel, cancelling = false, now = Date.now }: ProgressCardProps) {
  const percent = Math.round(Math.max(0, Math.min(100, Number(bar ?? progress.percent) || 0)));
  const complete = percent >= 100;
  const label = stageLabel(progress.stage, t);
  const bytes = known(progress.bytesDone) && known(progress.bytesTotal) && progress.bytesTotal > 0
    ? { done: progress.bytesDone, total: progress.bytesTotal }
    : null;
  const speed = known(progress.bytesPerSecond) && progress.bytesPerSecond > 0 ? formatSpeed(progress.bytesPerSecond, language) : null;

  // Samples live as long as the card: one card per operation.
  const samples = useRef<ByteSample[]>([]);
  const left = useMemo(() => {
    if (!bytes) return null;
    samples.current = addSample(samples.current, { at: now(), done: bytes.done, total: bytes.total });
    return secondsLeft(samples.current);
  }, [progress]);

  // Spoken at each stage and each tenth, not at every record.
  const announced = useRef<Announcement | null>(null);
  announced.current = nextAnnouncement(announced.current, label, percent);

  return (
    <section class={`toast progress-card ${complete ? 'is-complete' : 'is-active'}`} data-testid="progress-card"
      data-stage={progress.stage} data-step={progress.step ?? undefined} data-percent={percent} aria-label={label}>
      <p class="sr-only" role="status" data-testid="progress-announcement">{announced.current.text}</p>
      <div class="progress-head">
        <strong class="progress-stage">{label}</strong>
        <span class="progress-percent">{percent}%</span>
      </div>
      <p class="progress-detail" data-testid="progress-step">{stepLine(progress, t)}</p>
      {(bytes || speed || left !== null) && (
        <p class="progress-meta">
          {bytes && (
            <span data-testid="progress-bytes">
              {formatBytes(bytes.done, language)} / {formatBytes(bytes.total, language)}
            </span>
          )}
          {speed && <span class="progress-speed" data-testid="progress-speed">{speed}</span>}
          {left !== null && (
            <span data-testid="progress-time-left">
              {t('progress.timeLeft')}: {formatDuration(left, language)}
            </span>
          )}
        </p>
      )}
      <div class="progress-row">
        <div class="progress-track" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100}
          aria-valuenow={percent}>
          <div class="progress-fill" style={{ width: `${percent}%` }} />
        </div>
        {onCancel && (
          <button type="button" class="btn btn-ghost btn-small" data-testid="progress-cancel" disabled={cancelling}
            onClick={onCancel}>
            {cancelling ? t('progress.cancelling') : t('progress.cancel')}
          </button>
        )}
      </div>
    </section>
  );
}

const NOTICE_BADGES: Record<Notice['type'], StringKey> = {
  success: 'notice.success',
  error: 'notice.error',
  info: 'notice.info',
};

export function NoticeToast({ notice, t, dismissLabel, onDismiss }: {
  notice: Notice; t: Translate; dismissLabel: string; onDismiss(): void;
}) {
  // What the last "Copy details" did, for this notice only.
  const [copied, setCopied] = useState<'copied' | 'copyFailed' | null>(null);
  useEffect(() => setCopied(null), [notice]);
  const details = notice.details;
  return (
    <section class={`toast notice notice--${notice.type}`} data-testid="notice" role={notice.type === 'error' ? 'alert' : 'status'}>
      <span class="notice-badge">{t(NOTICE_BADGES[notice.type])}</span>
      <p class="notice-message">{notice.message}</p>
      {details && (
        <div class="notice-actions">
          <button type="button" class="btn btn-ghost btn-small notice-copy" data-testid="notice-copy"
            onClick={() => void copyText(details).then((done) => setCopied(done ? 'copied' : 'copyFailed'))}>
            {t('notice.copyDetails')}
          </button>
          <span class="notice-copied" role="status" data-testid="notice-copied">{copied && t(`notice.${copied}`)}</span>
        </div>
      )}
      <button type="button" class="icon-btn notice-dismiss" aria-label={dismissLabel} onClick={onDismiss} data-testid="notice-dismiss">
        <CloseIcon />
      </button>
    </section>
  );
}

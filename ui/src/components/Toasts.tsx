import type { DownloadProgress } from '../bridge/records';
import type { StringKey, Translate } from '../i18n';
import type { Notice } from '../store/launcher';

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

export function ProgressCard({ progress, t }: { progress: DownloadProgress; t: Translate }) {
  const percent = Math.max(0, Math.min(100, Number(progress.percent) || 0));
  const complete = progress.percent >= 100;
  return (
    <section class={`toast progress-card ${complete ? 'is-complete' : 'is-active'}`} data-testid="progress-card"
      data-stage={progress.stage} data-percent={progress.percent} aria-label={stageLabel(progress.stage, t)}>
      <div class="progress-head">
        <strong class="progress-stage">{stageLabel(progress.stage, t)}</strong>
        <span class="progress-percent">{progress.percent}%</span>
      </div>
      <p class="progress-detail">{progress.detail || t('progress.preparingLauncher')}</p>
      {progress.speed && <p class="progress-speed">{progress.speed}</p>}
      <div class="progress-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div class="progress-fill" style={{ width: `${percent}%` }} />
      </div>
    </section>
  );
}

export function NoticeToast({ notice, t }: { notice: Notice; t: Translate }) {
  return (
    <section class={`toast notice notice--${notice.type}`} data-testid="notice" role={notice.type === 'error' ? 'alert' : 'status'}>
      <span class="notice-badge">{t(notice.type === 'success' ? 'notice.success' : 'notice.error')}</span>
      <p class="notice-message">{notice.message}</p>
    </section>
  );
}

import { TriangleExclamationPoint } from 'lucide-react';
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button } from './ui/button';

interface Props {
  /** Names what failed: "{label} 渲染出错". */
  label?: string;
  children: ReactNode;
}

interface State {
  error: Error | null;
  stack: string;
}

/** Catches a subtree that throws while rendering and offers to render it again. */
export class ErrorBoundary extends Component<Props, State> {
  override state: State = { error: null, stack: '' };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] 捕获到错误:', error);
    console.error('[ErrorBoundary] 组件栈:', info.componentStack);
    this.setState({ stack: info.componentStack ?? '' });
  }

  private readonly retry = () => this.setState({ error: null, stack: '' });

  override render(): ReactNode {
    const { error, stack } = this.state;
    if (!error) return this.props.children;
    const heading = this.props.label ? `${this.props.label} 渲染出错` : '页面渲染出错';
    return (
      <div
        role="alert"
        data-testid="error-boundary"
        className="m-4 flex min-h-[300px] flex-col items-center justify-center gap-3 rounded-xl border border-red-500/30 bg-red-500/5 p-6 text-center"
      >
        <TriangleExclamationPoint className="size-8 text-red-400" aria-hidden />
        <h2 className="text-base font-semibold text-red-300">{heading}</h2>
        <pre className="max-w-full overflow-auto rounded-md bg-black/30 px-3 py-2 text-left font-mono text-xs whitespace-pre-wrap text-red-200">
          {error.message || String(error)}
        </pre>
        {stack ? (
          <details className="w-full max-w-2xl text-left text-xs text-muted-foreground">
            <summary className="cursor-pointer select-none">查看组件栈</summary>
            <pre className="mt-2 max-h-60 overflow-auto font-mono whitespace-pre-wrap">{stack}</pre>
          </details>
        ) : null}
        <Button variant="outline" size="sm" onClick={this.retry}>
          重试
        </Button>
      </div>
    );
  }
}
